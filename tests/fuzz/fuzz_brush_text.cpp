// Brush text of any bytes, read and then built: the reader must keep planes and
// colours paired, and the rebuild must finish quickly and stay inside its arrays
// whatever numbers the planes hold.
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "entity/brush_geometry.h"

static void quiet(std::string_view, const Log_Info&, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_process_logger(quiet, nullptr);
    std::string text(reinterpret_cast<const char*>(data), size);
    Brush brush;
    read_brush_text(text, &brush);
    if (brush.planes.count != brush.colors.count) std::abort();
    std::string written;
    write_brush_text(&written, brush);

    rebuild_brush(&brush);
    const Brush_Cache& cache = brush.cache;
    if (cache.temp_vertex_buffer.count != cache.temp_index_buffer.count) std::abort();
    if (cache.temp_vertex_buffer.count % 3 != 0) std::abort();
    for (const Array_View<u32>& face : cache.plane_vertices)
        for (u32 corner : face)
            if (s64(corner) >= cache.vertices.count) std::abort();
    brush_free(&brush);
    return 0;
}
