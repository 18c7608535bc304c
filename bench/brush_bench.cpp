// Brush rebuilds and ray queries.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/temporary_storage.h"
#include "entity/brush_geometry.h"
#include "entity/brush_raycast.h"
#include "entity/world.h"

namespace {

// Planes tangent to a sphere of radius 1.5 at points spread evenly over it (a
// golden-angle spiral): every plane bounds the solid, most corners meet three
// planes, like a rounded block shaped face by face.
Brush sphere_brush(s64 plane_count) {
    Brush brush;
    for (s64 i = 0; i < plane_count; i += 1) {
        f32 y = 1 - 2 * (f32(i) + 0.5f) / f32(plane_count);
        f32 radius = std::sqrt(1 - y * y);
        f32 a = f32(i) * 2.39996323f;
        Vector3 out{radius * std::cos(a), y, radius * std::sin(a)};
        array_add(&brush.planes, Plane{out * 1.5f, -out});
        array_add(&brush.colors, Color{1, 1, 1, 1});
    }
    return brush;
}

// A prism of plane_count - 2 sides between a floor and a roof.
Brush prism_brush(s64 plane_count) {
    Brush brush;
    array_add(&brush.planes, Plane{{0, 0, 0}, {0, 1, 0}});
    array_add(&brush.planes, Plane{{0, 2, 0}, {0, -1, 0}});
    s64 sides = plane_count - 2;
    for (s64 i = 0; i < sides; i += 1) {
        f32 a = 2 * PI * f32(i) / f32(sides);
        Vector3 out{std::cos(a), 0, std::sin(a)};
        array_add(&brush.planes, Plane{out * 1.5f + Vector3{0, 1, 0}, -out});
    }
    for (s64 i = 0; i < plane_count; i += 1) array_add(&brush.colors, Color{1, 1, 1, 1});
    return brush;
}

void run_rebuilds(benchmark::State& state, Brush brush) {
    for (auto _ : state) {
        brush.is_dirty = true;
        rebuild_brush(&brush);
        benchmark::DoNotOptimize(brush.cache.temp_vertex_buffer.data);
    }
    state.counters["corners"] = f64(brush.cache.vertices.count);
    state.counters["triangles"] = f64(brush.cache.temp_vertex_buffer.count / 3);
    brush_free(&brush);
}

void BM_Rebuild_Box(benchmark::State& state) { run_rebuilds(state, make_box_brush(1)); }
void BM_Rebuild_Sphere(benchmark::State& state) { run_rebuilds(state, sphere_brush(state.range(0))); }
void BM_Rebuild_Prism(benchmark::State& state) { run_rebuilds(state, prism_brush(state.range(0))); }

// Unit boxes two units apart in a cubic lattice, `count` of them, each built once.
s64 place_box_lattice(s64 count) {
    replace_world({});
    s64 side = 1;
    while (side * side * side < count) side += 1;
    for (s64 i = 0; i < count; i += 1) {
        auto transform = create_entity<Transform>();
        get_entity(transform)->position = {f32(i % side) * 2, f32((i / side) % side) * 2, f32(i / (side * side)) * 2};
        auto entity = create_entity<Brush_Entity>();
        get_entity(entity)->transform = transform;
        get_entity(entity)->brush = make_box_brush(1);
    }
    apply_pending_creations();
    raycast_brushes({{0, 0, 0}, {1, 0, 0}}, 1);  // builds every brush once
    return side;
}

void run_raycasts(benchmark::State& state, Raycast_Hits (*cast)(Ray, f32)) {
    s64 side = place_box_lattice(state.range(0));
    u64 span = u64(2 * side - 1), ray = 0;
    for (auto _ : state) {
        // Short rays like the player's and the snowballs', all over the lattice.
        f32 x = f32(ray % span), y = f32((ray / span) % span), z = f32((ray / (span * span)) % span);
        Raycast_Hits hits = cast({{x + 0.5f, y + 0.5f, z - 0.25f}, {0, 0, 1}}, 0.5f);
        benchmark::DoNotOptimize(hits.results.data);
        ray += 1;
        if (ray % 1024 == 0) reset_temporary_storage();
    }
    replace_world({});
}

void BM_Raycast_Boxes(benchmark::State& state) { run_raycasts(state, raycast_brushes); }
void BM_Raycast_Boxes_Scan(benchmark::State& state) { run_raycasts(state, raycast_brushes_by_scan); }

// A frame in which one brush has moved: the list is checked and the tree rebuilt.
void BM_Raycast_Tree_Rebuild(benchmark::State& state) {
    place_box_lattice(state.range(0));
    for (auto _ : state) {
        invalidate_brush_queries();
        for (Slot& slot : world.slots)
            if (slot.occupied && slot.data.type == &TYPE_Transform) {
                slot.data.data.transform.position.x += 1e-3f;
                break;
            }
        benchmark::DoNotOptimize(raycast_brushes({{0, 0, 0}, {1, 0, 0}}, 1).results.data);
        reset_temporary_storage();
    }
    replace_world({});
}

}  // namespace

BENCHMARK(BM_Rebuild_Box)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rebuild_Sphere)->Arg(8)->Arg(32)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rebuild_Prism)->Arg(8)->Arg(32)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raycast_Boxes)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Raycast_Boxes_Scan)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Raycast_Tree_Rebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
