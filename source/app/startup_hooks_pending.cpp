// Start-up steps whose subsystems are not built yet. Without a renderer the
// program ends the way a Vulkan failure does: the reason is logged, no editor
// state is written, and the exit status is 0.
#include "app/log.h"
#include "app/startup_hooks.h"

bool startup_window_and_input() { return false; }

bool startup_vulkan() {
    log_in_section(LOG_SECTION_VULKAN, ERROR, "This build has no Vulkan renderer; nothing to show.");
    return false;
}

void startup_render_context() {}
void startup_init() {}
void run_main_loop() {}
void write_editor_state_on_exit() {}
