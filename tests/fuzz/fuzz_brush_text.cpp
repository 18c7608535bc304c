// Brush text of any bytes.
#include <cstdlib>
#include <string>

#include "editor/brush.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Brush brush;
    read_brush_text(text, &brush);
    if (brush.planes.count != brush.colors.count) std::abort();
    std::string written;
    write_brush_text(&written, brush);
    brush_free(&brush);
    return 0;
}
