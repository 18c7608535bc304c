/*
 * Builds the trace text from backtrace and backtrace_symbols. Each frame's mangled name, found
 * between "(" and "+", is demangled with the C++ ABI demangler when possible; otherwise the raw
 * line is kept.
 */
#include "core/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>

#include "core/strings.h"

std::string capture_stack_trace(int frames_to_skip) {
    void* addresses[64];
    int count = backtrace(addresses, 64);
    char** symbols = backtrace_symbols(addresses, count);
    std::string out;
    // The extra 1 skips this function's own frame.
    for (int i = frames_to_skip + 1; i < count; i += 1) {
        std::string line = symbols ? symbols[i] : "?";
        // "binary(mangled+0x12) [0x...]": demangle the part between "(" and "+".
        size_t open = line.find('(');
        size_t plus = line.find('+', open == std::string::npos ? 0 : open);
        // plus > open + 1 skips frames with an empty name, such as "(+0x12)".
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            // Only the name is replaced; the binary name and the offset around it are kept.
            if (status == 0 && demangled) line = line.substr(0, open + 1) + demangled + line.substr(plus);
            std::free(demangled);
        }
        out += format("  %\n", line);
    }
    std::free(symbols);
    return out;
}
