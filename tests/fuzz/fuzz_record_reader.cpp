// Field lists of any bytes applied to the editor state record.
#include <string>

#include "core/log.h"
#include "editor/editor_state.h"

static void quiet(std::string_view, const Log_Info&, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_process_logger(quiet, nullptr);
    std::string text(reinterpret_cast<const char*>(data), size);
    Editor_Persisted_State state;
    parse_editor_state(text, &state);
    std::string written = editor_state_text(state);
    (void)written;
    return 0;
}
