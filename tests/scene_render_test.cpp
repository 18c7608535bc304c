// A whole frame of the shipped level on a real device: shaded and shadowed
// brushes, meshes, the debug lines and a notice row, validation clean.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/main_loop.h"
#include "core/screen_messages.h"
#include "editor/level_files.h"
#include "entity/world.h"
#include "game/level_tick.h"
#include "game/player.h"
#include "game/snowball.h"
#include "app/program_time.h"
#include "assets/asset_registry.h"
#include "assets/default_assets.h"
#include "render/texture.h"
#include "render/camera_math.h"
#include "render/frame_renderer.h"
#include "render/minimal_frame.h"
#include "renderer_fixture.h"
#include "test_support.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<u8> rgba;
    const u8* at(int x, int y) const { return &rgba[size_t((y * width + x) * 4)]; }
};

const std::function<void()>* frame_before_submit = nullptr;

// The world seen from (-10, 10, -10), whatever the mode.
void fixed_cameras() {
    f32 w = f32(loop_state.client_width), h = f32(loop_state.client_height);
    render_commands.camera_world.view_matrix = look_at({-10, 10, -10}, {0, 0, 0}, {0, 1, 0});
    render_commands.camera_world.projection_matrix = perspective(85, w / h, 0.1f, 150);
    for (Camera* camera : {&render_commands.camera_screen, &render_commands.camera_fixed}) {
        camera->view_matrix = Matrix4{};
        camera->projection_matrix = screen_projection(w, h);
    }
}

// What the game or the editor submits: the entities and the notices, after what
// the test adds.
void submit_scene() {
    if (*frame_before_submit) (*frame_before_submit)();
    submit_entities(0);
    draw_display_messages(time_seconds, f32(loop_state.client_height));
}

// Draws frames through the program's frame step, with the windowed program's
// renderer and a window the size of the swapchain, and returns the last one;
// `before_submit` runs in each frame before the entities are submitted.
Picture draw_frames(int frames, const std::function<void()>& before_submit = {}) {
    frame_before_submit = &before_submit;
    Program_Modules saved_modules = modules;
    modules = idle_program_modules();
    modules.renderer = windowed_program_modules().renderer;
    modules.renderer.update_cameras = fixed_cameras;
    modules.window.read_client_rect = [](s32* left, s32* top, s64* width, s64* height) {
        *left = *top = 0;
        *width = s64(vulkan_context.swapchain.extent.width);
        *height = s64(vulkan_context.swapchain.extent.height);
    };
    modules.play.submit_game_entities = [](f32) { submit_scene(); };
    modules.editor.editor_frame = submit_scene;
    render_context.keep_frames_for_screenshot = true;
    for (int i = 0; i < frames; i += 1) run_frame();
    modules = saved_modules;
    frame_before_submit = nullptr;
    Temporary_Directory directory;
    std::string path = getenv("QM_KEEP_FRAME") ? getenv("QM_KEEP_FRAME") : directory.path + "/frame.png";
    Picture picture;
    if (!write_last_frame_png(&vulkan_context, &render_context, path)) return picture;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
    if (!pixels) return picture;
    picture.rgba.assign(pixels, pixels + picture.width * picture.height * 4);
    stbi_image_free(pixels);
    return picture;
}

}  // namespace

TEST(Scene_Render, ShippedLevelWithDebugLinesAndANotice) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X server (Xvfb) named by DISPLAY";
    ASSERT_TRUE(bring_up_assets());
    u64 reports_before = vulkan_validation_message_count;
    ASSERT_TRUE(load_level("testing"));
    app_mode = App_Mode::Editor;
    screen_messages = {};
    debug_message("Frame:  16.6ms", {0, 0.9f, 0.9f, 1}, {"test", 1, 1});
    display_message("level saved, took 4.2ms", 2.0f, {0, 0, 0.9f, 1});

    Picture picture = draw_frames(3);
    ASSERT_GT(picture.width, 0);

    // The level fills the picture with many shades: lit faces, faces turned away
    // and shadowed ground.
    std::vector<int> seen(256, 0);
    for (int y = 0; y < picture.height; y += 2)
        for (int x = 0; x < picture.width; x += 2) seen[picture.at(x, y)[1]] += 1;
    int shades = 0;
    for (int count : seen) shades += count > 0;
    EXPECT_GT(shades, 40);

    // The notice row: blue text at the bottom left.
    int blue = 0;
    for (int y = picture.height - 52; y < picture.height - 20; y += 1)
        for (int x = 32; x < picture.width / 2; x += 1) {
            const u8* p = picture.at(x, y);
            if (p[2] > 150 && p[0] < 60 && p[1] < 60) blue += 1;
        }
    EXPECT_GT(blue, 20);
    // The debug line: cyan text near the top left.
    int cyan = 0;
    for (int y = 30; y < 60; y += 1)
        for (int x = 32; x < 200 && x < picture.width; x += 1) {
            const u8* p = picture.at(x, y);
            if (p[1] > 100 && p[2] > 100 && p[0] < 60 && std::abs(int(p[1]) - int(p[2])) < 20) cyan += 1;
        }
    EXPECT_GT(cyan, 20);
    EXPECT_EQ(vulkan_validation_message_count, reports_before);
    replace_world({});
    screen_messages = {};
}

namespace {

// Where a world point lands in the picture (the geometry pass flips y).
bool pixel_of(Vector3 point, const Picture& picture, int* x, int* y) {
    const Camera& camera = render_commands.camera_world;
    Vector4 clip = camera.projection_matrix * (camera.view_matrix * Vector4{point.x, point.y, point.z, 1});
    if (clip.w <= 0) return false;
    *x = int((clip.x / clip.w + 1) / 2 * f32(picture.width));
    *y = int((1 - clip.y / clip.w) / 2 * f32(picture.height));
    return *x >= 0 && *y >= 0 && *x < picture.width && *y < picture.height;
}

// Pixels around `point` that differ clearly between the two pictures.
int changed_around(Vector3 point, const Picture& before, const Picture& after) {
    int cx = 0, cy = 0, changed = 0;
    if (!pixel_of(point, after, &cx, &cy)) return 0;
    for (int y = std::max(0, cy - 4); y <= std::min(after.height - 1, cy + 4); y += 1)
        for (int x = std::max(0, cx - 4); x <= std::min(after.width - 1, cx + 4); x += 1) {
            const u8 *a = before.at(x, y), *b = after.at(x, y);
            if (std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])) > 30) changed += 1;
        }
    return changed;
}

}  // namespace

// A frame of play: a player, a snowball in flight, the emitter's particles and
// an instanced mesh, each changing the picture where it stands.
TEST(Scene_Render, PlayersSnowballsParticlesAndInstancedMeshesAreDrawn) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X server (Xvfb) named by DISPLAY";
    ASSERT_TRUE(bring_up_assets());
    u64 reports_before = vulkan_validation_message_count;
    ASSERT_TRUE(load_level("testing"));
    app_mode = App_Mode::Game;
    instance_is_server = true;
    screen_messages = {};
    Picture level_only = draw_frames(2);

    Player_Network_State_Server record;
    record.player_id = 1;
    const Vector3 player_at{-4, 0.1f, 2}, ball_at{2, 2.5f, -4}, instance_at{-9, 0.5f, 0};
    auto player = create_player_1st_person(player_at, &record);
    create_snow_ball(2, 0, ball_at, {0, 0, 0.001f});
    apply_pending_creations();
    get_entity(player)->interpolation_frame.position = player_at;
    get_entity(player)->last_throw_tick = current_tick;  // no snowball in the hand
    delta_seconds = 1.0f / 60;
    level_tick({});  // the emitter's pool; the snowball barely moves
    Picture playing = draw_frames(2, [&] {
        std::vector<Matrix4> instances = {matrix_translation(instance_at) * matrix_scale({4, 4, 4})};
        schedule_mesh_instanced(instances, default_assets.snowball, {});
    });
    ASSERT_GT(playing.width, 0);
    EXPECT_GT(changed_around(player_at + Vector3{0, 1, 0}, level_only, playing), 20);
    // A few pixels at this size, with one sample per pixel.
    EXPECT_GT(changed_around(ball_at, level_only, playing), 1);
    EXPECT_GT(changed_around({0, 3, 0}, level_only, playing), 5);  // the particles at the emitter
    EXPECT_GT(changed_around(instance_at, level_only, playing), 10);
    EXPECT_EQ(vulkan_validation_message_count, reports_before);
    replace_world({});
    forget_snowball_ids();
    app_mode = App_Mode::Editor;
    delta_seconds = 0;
}

// Far more textures than one descriptor pool holds: each still gets its own set,
// and the frame that binds all of them is validation clean.
TEST(Scene_Render, ThreeHundredDistinctTexturesAreDrawn) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X server (Xvfb) named by DISPLAY";
    ASSERT_TRUE(bring_up_assets());
    u64 reports_before = vulkan_validation_message_count;
    std::vector<Generic_Asset> textures;
    for (int i = 0; i < 300; i += 1) {
        u8 pixels[4 * 4 * 4];
        for (int p = 0; p < 16; p += 1) {
            pixels[p * 4 + 0] = u8(i);
            pixels[p * 4 + 1] = u8(255 - i % 256);
            pixels[p * 4 + 2] = u8(i * 7);
            pixels[p * 4 + 3] = 255;
        }
        std::string png;
        stbi_write_png_to_func([](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size_t(size)); },
                               &png, 4, 4, 4, pixels, 16);
        Generic_Asset texture = load_texture_from_bytes(format("textures/many_%.png", i), png);
        const Texture* loaded = get_asset(&texture_storage, texture);
        ASSERT_NE(loaded, nullptr) << i;
        ASSERT_NE(loaded->descriptor_set, VK_NULL_HANDLE) << i;
        textures.push_back(texture);
    }
    Picture picture = draw_frames(2, [&] {
        for (int i = 0; i < 300; i += 1)
            schedule_mesh(&render_commands.camera_world, matrix_translation({f32(i % 20) - 10, 1, f32(i / 20) - 8}), default_assets.snowball,
                          textures[size_t(i)], {1, 1, 1, 1}, false);
    });
    EXPECT_GT(picture.width, 0);
    EXPECT_EQ(vulkan_validation_message_count, reports_before);
}
