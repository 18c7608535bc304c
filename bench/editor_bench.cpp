// The editor's main-thread work for one frame with 1000 brushes in the level (with
// the grid drawn under the mouse and the brush tool on in the second), and
// the time from a click to the selection it makes (two frames: the pick is recorded
// in the first and read in the second). Needs an X server in DISPLAY.
#include <benchmark/benchmark.h>

#include "bench_renderer.h"

#include <cstdlib>

#include "app/main_loop.h"
#include "assets/default_assets.h"
#include "entity/brush_geometry.h"
#include "editor/editor.h"
#include "editor/editor_render_hooks.h"
#include "editor/editor_state.h"
#include "editor/editor_tools.h"
#include "editor/picking.h"
#include "entity/world.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/frame_renderer.h"
#include "render/pipelines.h"
#include "render/render_context.h"
#include "render/screen_drawing.h"
#include "render/vulkan_context.h"

namespace {

// The renderer and the editor's picking, gizmo meshes and frame hooks.
bool bring_up() {
    static int state = 0;
    if (state == 0) {
        state = 2;
        if (!bring_up_bench_renderer() || !create_picking_resources(&vulkan_context)) return false;
        fill_editor_frame_extras(&frame_extras);
        editor.gizmo_meshes = {load_mesh("editor/gizmo_arrow.glb"), load_mesh("editor/gizmo_circle.glb"), load_mesh("editor/gizmo_cube.glb")};
        state = 1;
    }
    return state == 1;
}

// 1000 unit boxes on a 40 by 25 grid in front of the default camera, each with its transform.
void make_thousand_brushes() {
    replace_world({});
    for (int i = 0; i < 1000; i += 1) {
        auto transform = create_entity<Transform>();
        get_entity(transform)->position = {f32(i % 40) * 1.5f - 10, 0, f32(i / 40) * 1.5f - 5};
        auto brush = create_entity<Brush_Entity>();
        get_entity(brush)->transform = transform;
        get_entity(brush)->brush = make_box_brush(1);
        apply_pending_creations();
    }
    editor_state = Editor_Persisted_State{};
    app_mode = App_Mode::Editor;
}

Editor_Frame_Input frame_input() {
    VkExtent2D extent = vulkan_context.swapchain.extent;
    return {1.0f / 60, 1, f32(extent.width), f32(extent.height), false};
}

u64 editor_frame_ns(const std::vector<Input_Event>& events) {
    begin_frame();
    begin_frame_sprite_batch();
    u64 start = clock_now_ns();
    editor_update(events, frame_input());
    editor_frame();
    return clock_now_ns() - start;
}

// The editor's frames; with `brush_tool` the brush tool is on instead of the gizmo
// and the mouse stands in the middle of the view, over a brush. Reports whether
// the grid was drawn under the mouse.
void run_editor_frames(benchmark::State& state, bool brush_tool) {
    if (!bring_up()) {
        state.SkipWithError("no window or Vulkan device");
        return;
    }
    make_thousand_brushes();
    std::vector<Input_Event> events;
    VkExtent2D extent = vulkan_context.swapchain.extent;
    input.mouse.absolute = brush_tool ? Vector2{f32(extent.width) / 2, f32(extent.height) / 2} : Vector2{400, 300};
    select_only(1);  // a brush: its gizmo runs every frame
    editor_tools = {};
    if (brush_tool) editor_tools.active = Editor_Tool::Draw_Brush;
    editor_frame_ns(events);
    draw_frame();  // the first frame builds every brush
    u64 editor_total = 0, renderer_total = 0;
    for (auto _ : state) {
        u64 editor_ns = editor_frame_ns(events);
        draw_frame();
        editor_total += editor_ns;
        renderer_total += last_frame_cpu_ns;
        state.SetIterationTime(f64(editor_ns + last_frame_cpu_ns) / 1e9);
    }
    state.counters["editor_us"] = f64(editor_total) / 1e3 / f64(state.iterations());
    state.counters["renderer_us"] = f64(renderer_total) / 1e3 / f64(state.iterations());
    // The grid's own share of a frame: the ray to the surface and its lines.
    Surface_Hit hit;
    state.counters["grid_drawn"] = surface_under_ray(editor.mouse_ray, &hit) ? 1 : 0;
    u64 grid_start = clock_now_ns();
    for (int i = 0; i < 100; i += 1) {
        begin_frame_sprite_batch();
        if (surface_under_ray(editor.mouse_ray, &hit)) draw_surface_grid(hit, editor_grid_step());
    }
    state.counters["grid_us"] = f64(clock_now_ns() - grid_start) / 1e3 / 100;
    vkd.vkDeviceWaitIdle(vulkan_context.device);
    editor_tools = {};
    replace_world({});
}

void BM_Editor_Frame_1000_Brushes(benchmark::State& state) { run_editor_frames(state, false); }
void BM_Editor_Frame_1000_Brushes_Grid(benchmark::State& state) { run_editor_frames(state, true); }

void BM_Click_To_Selection(benchmark::State& state) {
    if (!bring_up()) {
        state.SkipWithError("no window or Vulkan device");
        return;
    }
    make_thousand_brushes();
    std::vector<Input_Event> events;
    VkExtent2D extent = vulkan_context.swapchain.extent;
    input.mouse.absolute = {f32(extent.width) / 2, f32(extent.height) / 2};
    editor_frame_ns(events);
    draw_frame();
    int missed = 0;
    for (auto _ : state) {
        clear_selection();
        u64 start = clock_now_ns();
        input.mouse.buttons[0] = Pressed | This_Frame;
        editor_frame_ns(events);
        draw_frame();
        input.mouse.buttons[0] = This_Frame;
        editor_frame_ns(events);
        if (editor_state.selected_entities.count == 0) missed += 1;
        draw_frame();
        input.mouse.buttons[0] = 0;
        state.SetIterationTime(seconds_between(start, clock_now_ns()));
    }
    state.counters["missed"] = missed;
    vkd.vkDeviceWaitIdle(vulkan_context.device);
    replace_world({});
}

}  // namespace

BENCHMARK(BM_Editor_Frame_1000_Brushes)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_Editor_Frame_1000_Brushes_Grid)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_Click_To_Selection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
