// The main thread's work for one frame of the shipped level: submitting the
// entities, preparing the frame and recording its commands (the waits for the
// swapchain image and the GPU are not counted). Needs an X server in DISPLAY.
#include <benchmark/benchmark.h>

#include "bench_renderer.h"

#include <cstdlib>

#include "app/main_loop.h"
#include "assets/default_assets.h"
#include "editor/level_files.h"
#include "entity/world.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/camera_math.h"
#include "render/font.h"
#include "render/frame_renderer.h"
#include "render/pipelines.h"
#include "render/render_context.h"
#include "render/screen_drawing.h"
#include "render/vulkan_context.h"

namespace {

bool bring_up() { return bring_up_bench_renderer(); }

void BM_Frame_Of_Level_Testing(benchmark::State& state) {
    if (!bring_up()) {
        state.SkipWithError("no window or Vulkan device");
        return;
    }
    load_level("testing");
    app_mode = App_Mode::Game;
    VkExtent2D extent = vulkan_context.swapchain.extent;
    f32 aspect = f32(extent.width) / f32(extent.height);
    for (auto _ : state) {
        render_commands.camera_world.view_matrix = look_at({-10, 10, -10}, {0, 0, 0}, {0, 1, 0});
        render_commands.camera_world.projection_matrix = perspective(85, aspect, 0.1f, 150);
        begin_frame();
        u64 submit_start = clock_now_ns();
        submit_entities(0);
        u64 submit_ns = clock_now_ns() - submit_start;
        draw_frame();
        state.SetIterationTime(f64(submit_ns + last_frame_cpu_ns) / 1e9);
    }
    vkd.vkDeviceWaitIdle(vulkan_context.device);
    replace_world({});
}

}  // namespace

BENCHMARK(BM_Frame_Of_Level_Testing)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
