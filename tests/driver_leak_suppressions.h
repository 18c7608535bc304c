#pragma once
// The graphics driver and the desktop libraries keep some memory until the
// process ends, and the program tears nothing down at exit by design; the leak
// checker is told to look past what those libraries hold.
inline const char* driver_leak_suppressions() {
    return "leak:libvulkan_lvp.so\n"
           "leak:libvulkan.so\n"
           "leak:libVkLayer_khronos_validation.so\n"
           "leak:libLLVM\n"
           "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libSDL2\n";
}
