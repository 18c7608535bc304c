// The renderer brought up on a real device: Mesa's software rasteriser under the
// X server named by DISPLAY, with the validation layer loaded. Any validation
// report fails the test.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "app/startup_hooks.h"
#include "game/input.h"
#include "platform/window.h"
#include "platform/window_input.h"
#include "render/minimal_frame.h"
#include "render/pipelines.h"
#include "render/render_context.h"
#include "render/vulkan_context.h"
#include "driver_leak_suppressions.h"
#include "renderer_fixture.h"
#include "test_support.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

extern "C" const char* __lsan_default_suppressions() { return driver_leak_suppressions(); }

namespace {

class Vulkan_Device : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "these tests need an X server (Xvfb) named by DISPLAY";
        ASSERT_TRUE(bring_up_renderer());
        validation_reports_before = vulkan_validation_message_count;
    }
    void TearDown() override { EXPECT_EQ(vulkan_validation_message_count, validation_reports_before) << "validation reported problems"; }

    // Draws until `count` frames were presented or the attempts run out.
    int present_frames(int count) {
        int presented = 0;
        for (int attempt = 0; attempt < count + 10 && presented < count; attempt += 1) {
            pump_window_messages(&main_window, &input.reports);
            if (draw_clear_frame(&vulkan_context, &render_context)) presented += 1;
        }
        return presented;
    }

    u64 validation_reports_before = 0;
};

}  // namespace

TEST_F(Vulkan_Device, StartUpRegistersTheLayoutsAndPipelines) {
    for (const char* name : {"dsl:image", "dsl:frame", "dsl:object", "dsl:composition", "dsl:instance", "dsl:particles"})
        EXPECT_NE(find_descriptor_set_layout(name), VK_NULL_HANDLE) << name;
    for (const char* name : {"pipeline:lit", "pipeline:font", "pipeline:sprite-batch", "pipeline:composition", "pipeline:particles",
                             "pipeline:grid", "pipeline:gizmo", "pipeline:unlit_color_line", "pipeline:graybox", "pipeline:shadows"}) {
        Pipeline* pipeline = find_pipeline(name);
        ASSERT_NE(pipeline, nullptr) << name;
        EXPECT_NE(pipeline->pipeline, VK_NULL_HANDLE) << name;
        EXPECT_NE(pipeline->layout, VK_NULL_HANDLE) << name;
    }
    Pipeline* lit = find_pipeline("pipeline:lit");
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->set_layout_count, 6u);
    ASSERT_EQ(lit->push_constant_ranges.size(), 1u);
    EXPECT_EQ(lit->push_constant_ranges[0].size, 4u);
    EXPECT_EQ(lit->push_constant_ranges[0].offset, 0u);
    // Picking comes with the editor's picking targets.
    EXPECT_EQ(find_pipeline("pipeline:picking"), nullptr);
    // A handle of another kind does not resolve to a pipeline.
    EXPECT_EQ(get_pipeline(find_asset("dsl:frame")), nullptr);
    EXPECT_EQ(asset_name(find_asset("pipeline:grid")), "pipeline:grid");

    // A CPU device gets the light level: one sample, no resolve target, a 2048 map.
    EXPECT_EQ(vulkan_context.graphics.quality, Graphics_Quality::Low);
    EXPECT_EQ(vulkan_context.sample_count, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(render_context.gpu_frames[0].rt_geometry.extent.width, 320u);
    EXPECT_EQ(render_context.gpu_frames[0].rt_resolve.image, VK_NULL_HANDLE);
    EXPECT_EQ(render_context.gpu_frames[1].rt_shadow.extent.width, 2048u);
}

TEST_F(Vulkan_Device, MissingShaderIsLoggedAndGivesNoPipeline) {
    Log_Recorder log;
    VkShaderModule module = VK_NULL_HANDLE;
    EXPECT_NE(load_shader_module(&vulkan_context, "shaders/absent.vertex", &module), VK_SUCCESS);
    EXPECT_EQ(module, VK_NULL_HANDLE);
    EXPECT_TRUE(log.contains("Could not load shader module shaders/absent.vertex."));

    Pipeline_Description d;
    d.stages = {{"shaders/grid.vertex", VK_SHADER_STAGE_VERTEX_BIT}, {"shaders/absent.fragment", VK_SHADER_STAGE_FRAGMENT_BIT}};
    d.set_layouts = {find_descriptor_set_layout("dsl:frame")};
    d.render_pass = vulkan_context.geometry_render_pass;
    d.samples = vulkan_context.sample_count;
    Pipeline pipeline = create_pipeline(&vulkan_context, d);
    EXPECT_EQ(pipeline.pipeline, VK_NULL_HANDLE);
    EXPECT_NE(pipeline.layout, VK_NULL_HANDLE);
}

TEST_F(Vulkan_Device, FramesPresentTheClearColourThroughTheToneCurve) {
    // In play the editor's grid is not drawn: with no commands only the clear colour
    // shows, as the composition would show it from an eight-bit target: unchanged up
    // to 0.8, rolled off above (0.9 -> 224, 1.0 and beyond -> 236), whichever way the
    // frame reaches the window.
    struct Case {
        Color clear;
        int expected[3];
    };
    const Case cases[] = {{{0.1f, 0.1f, 0.1f, 1}, {26, 26, 26}}, {{0.9f, 0.5f, 1.0f, 1}, {224, 128, 236}}};
    Color saved = render_context.clear_color;
    app_mode = App_Mode::Game;
    render_context.keep_frames_for_screenshot = true;
    for (const Case& c : cases) {
        render_context.clear_color = c.clear;
        ASSERT_EQ(present_frames(4), 4);
        Temporary_Directory directory;
        std::string path = directory.path + "/frame.png";
        ASSERT_TRUE(write_last_frame_png(&vulkan_context, &render_context, path));
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, s32(vulkan_context.swapchain.extent.width));
        EXPECT_EQ(height, s32(vulkan_context.swapchain.extent.height));
        // At the corners and the centre.
        for (s64 at : {s64(0), s64(width * height / 2 + width / 2), s64(width * height - 1)}) {
            for (int k = 0; k < 3; k += 1) EXPECT_NEAR(pixels[at * 4 + k], c.expected[k], 1) << "pixel " << at << " channel " << k;
            EXPECT_EQ(pixels[at * 4 + 3], 255);
        }
        stbi_image_free(pixels);
    }
    render_context.clear_color = saved;

    // Frames drawn straight into the window and not kept cannot be read back: the
    // screenshot says so instead of writing whatever the copy target last held.
    if (vulkan_context.graphics.draw_into_swapchain) {
        render_context.keep_frames_for_screenshot = false;
        ASSERT_EQ(present_frames(2), 2);
        Log_Recorder log;
        Temporary_Directory directory;
        EXPECT_FALSE(write_last_frame_png(&vulkan_context, &render_context, directory.path + "/frame.png"));
        EXPECT_TRUE(log.contains("without a kept copy"));
        render_context.keep_frames_for_screenshot = true;
    }
    app_mode = App_Mode::Editor;
}

TEST_F(Vulkan_Device, ResizeRecreatesSwapchainAndSurfaceTargetsButKeepsShadowMaps) {
    ASSERT_EQ(present_frames(2), 2);
    VkImage shadow[2] = {render_context.gpu_frames[0].rt_shadow.image, render_context.gpu_frames[1].rt_shadow.image};

    SDL_SetWindowSize(main_window.handle, 400, 300);
    SDL_Delay(100);
    EXPECT_GE(present_frames(3), 3);
    EXPECT_EQ(vulkan_context.swapchain.extent.width, 400u);
    EXPECT_EQ(vulkan_context.swapchain.extent.height, 300u);
    for (u32 i = 0; i < 2; i += 1) {
        const GPU_Frame& frame = render_context.gpu_frames[i];
        EXPECT_EQ(frame.rt_geometry.extent.width, 400u);
        EXPECT_EQ(frame.rt_composition.extent.height, 300u);
        EXPECT_EQ(frame.rt_shadow.image, shadow[i]);
        EXPECT_EQ(frame.rt_shadow.extent.width, 2048u);
    }
}

TEST_F(Vulkan_Device, PresentModeCycleComesBackAfterThreeUses) {
    VkPresentModeKHR start = vulkan_context.current_present_mode;
    EXPECT_EQ(toggle_vsync_command_name(vulkan_context), "toggle vsync (FIFO)");
    for (int i = 0; i < 3; i += 1) {
        toggle_vsync(&vulkan_context, &render_context);
        EXPECT_EQ(present_frames(2), 2) << "after use " << i + 1;
    }
    EXPECT_EQ(vulkan_context.current_present_mode, start);
}

TEST_F(Vulkan_Device, TransientBufferIsDestroyedWhenItsFrameIsReleased) {
    GPU_FreeListAllocator* shared = &vulkan_context.allocators.shared;
    u64 nodes_before = freelist_node_count(shared);
    GPU_Buffer buffer;
    ASSERT_TRUE(create_buffer(&vulkan_context, nullptr, 4096, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, "Test buffer", &buffer));
    EXPECT_EQ(buffer.allocation.memory, vulkan_context.memory.shared_memory);
    ASSERT_NE(buffer.allocation.ptr, nullptr);
    static_cast<u8*>(buffer.allocation.ptr)[4095] = 1;  // mapped and writable to its end

    // Handed to the frame being drawn; gone once that frame has been released.
    ASSERT_EQ(present_frames(1), 1);
    u32 drawn = (render_context.gpu_frame_current + 1) % Render_Context::MAX_FRAMES_IN_FLIGHT;
    GPU_Frame& frame = render_context.gpu_frames[drawn];
    frame.transient_buffers.push_back({buffer, shared, GPU_Allocator_Type::Free_List});
    release_frame(&vulkan_context, &frame);
    EXPECT_TRUE(frame.transient_buffers.empty());
    EXPECT_EQ(freelist_node_count(shared), nodes_before + 1);

    // A request beyond the block fails cleanly and leaves no buffer behind.
    Log_Recorder log;
    GPU_Buffer too_big;
    EXPECT_FALSE(create_buffer(&vulkan_context, nullptr, Vulkan_Context::SHARED_MEMORY_SIZE * 2, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                               "Too big", &too_big));
    EXPECT_EQ(too_big.handle, VK_NULL_HANDLE);
    EXPECT_TRUE(log.contains("[gpu_alloc_buffer] could not bind buffer to memory"));
    EXPECT_EQ(freelist_node_count(shared), nodes_before + 1);
}

TEST_F(Vulkan_Device, MinimisedWindowSkipsFramesWithoutBlockingAndClosingEndsTheLoop) {
    auto push_window_event = [](u8 what) {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        event.window.windowID = SDL_GetWindowID(main_window.handle);
        SDL_PushEvent(&event);
    };
    // The window, the renderer and the sound of the windowed program; no play or editor.
    Program_Modules saved_modules = modules;
    Program_Modules windowed = windowed_program_modules();
    modules = idle_program_modules();
    modules.window = windowed.window;
    modules.renderer = windowed.renderer;
    modules.sound = windowed.sound;
    launch_settings.exit_after_frames = 5;
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    u32 frame_before = render_context.gpu_frame_current;
    u32 image_before = vulkan_context.swapchain.current_image;
    VkSwapchainKHR swapchain_before = vulkan_context.swapchain.handle;
    run_main_loop();  // returns after five skipped frames
    EXPECT_TRUE(main_window.minimized);
    EXPECT_EQ(render_context.gpu_frame_current, frame_before);
    EXPECT_EQ(vulkan_context.swapchain.current_image, image_before);
    EXPECT_EQ(vulkan_context.swapchain.handle, swapchain_before);

    push_window_event(SDL_WINDOWEVENT_RESTORED);
    launch_settings.exit_after_frames = 1;
    run_main_loop();
    EXPECT_FALSE(main_window.minimized);
    EXPECT_NE(render_context.gpu_frame_current, frame_before);

    // A close request ends the loop even without a frame limit.
    launch_settings.exit_after_frames = 0;
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    run_main_loop();
    EXPECT_TRUE(main_window.close_requested);
    main_window.close_requested = false;
    modules = saved_modules;
}
