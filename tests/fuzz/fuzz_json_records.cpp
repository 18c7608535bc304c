// Any bytes read as a font atlas description, the deepest record the JSON reader fills.
#include <string_view>

#include "core/log.h"
#include "render/msdf_font.h"

static void quiet(std::string_view, const Log_Info&, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_process_logger(quiet, nullptr);
    MSDF_Font font;
    if (read_msdf_font(std::string_view(reinterpret_cast<const char*>(data), size), &font)) {
        // Whatever was read must be walkable.
        f32 sum = 0;
        for (const Glyph& glyph : font.glyphs) sum += glyph.advance + glyph.planeBounds.left + glyph.atlasBounds.top;
        (void)sum;
    }
    free_msdf_font(&font);
    return 0;
}
