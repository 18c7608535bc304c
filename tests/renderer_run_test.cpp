// The program itself, started as a process: the window and renderer come up,
// frames are presented, and a missing Vulkan driver ends the run quietly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/wait.h>

#include "driver_leak_suppressions.h"
#include "program_run.h"
#include "platform/file_system.h"
#include "test_support.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

int count_lines_containing(const std::string& text, std::string_view needle) {
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (std::string_view(text).substr(start, end - start).find(needle) != std::string_view::npos) count += 1;
        start = end + 1;
    }
    return count;
}

// The program under a sanitizer build reads the same suppressions from a file.
std::string leak_checker_setting(const Temporary_Directory& directory) {
    std::string path = directory.path + "/leak_suppressions.txt";
    write_file_replacing(path, driver_leak_suppressions());
    return "LSAN_OPTIONS=suppressions=" + path + " ";
}

}  // namespace

// Every quality level draws the start level with the layer loaded and no report;
// the layer comes from the loader's variable or from --validation.
TEST(Renderer_Run, EachQualityLevelPresentsFramesAndWritesTheLastOne) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X server (Xvfb) named by DISPLAY";
    struct Case {
        const char* options;
        const char* environment;
        const char* quality_line;
        const char* samples_line;
        const char* scale_line;
        const char* path_line;
    };
    const char* INTO_WINDOW = "frame drawn straight into the window's images";
    const char* COMPOSED = "frame drawn through the composition pass";
    const Case cases[] = {
        {"", "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation ", "graphics quality: low (chosen for the device, shadow map 2048)", "multisample count: 1",
         "render scale: 1 (the scene at 640 x 360)", INTO_WINDOW},
        {"--quality medium --validation", "VK_INSTANCE_LAYERS= ", "graphics quality: medium (chosen on the command line, shadow map 4096)",
         "multisample count: 4", "render scale: 1 (the scene at 640 x 360)", COMPOSED},
        // Eight samples are wished for; this rasteriser has four.
        {"--quality high", "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation ", "graphics quality: high (chosen on the command line, shadow map 8192)",
         "multisample count: 4", "render scale: 1 (the scene at 640 x 360)", COMPOSED},
        // The scene in a smaller target, one sample and four, stretched under full-size text.
        {"--render-scale 0.5", "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation ", "graphics quality: low (chosen for the device, shadow map 2048)",
         "multisample count: 1", "render scale: 0.5 (the scene at 320 x 180)", INTO_WINDOW},
        {"--quality medium --render-scale 0.75", "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation ",
         "graphics quality: medium (chosen on the command line, shadow map 4096)", "multisample count: 4", "render scale: 0.75 (the scene at 480 x 270)", COMPOSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Temporary_Directory directory;
        std::string output;
        int status = run_command(leak_checker_setting(directory) + null_audio_device_setting(directory.path) + c.environment + "'" + QM_EXECUTABLE +
                                     "' --width 640 --height 360 --exit-after-frames 5 --screenshot shot.png " + c.options + own_server_port_arguments(),
                                 directory.path, &output);
        EXPECT_EQ(status, 0) << output;
        std::string log = read_file_or_empty(directory.path + "/log.txt");
        for (const char* line : {"Available layers:", "Using layers:\n - VK_LAYER_KHRONOS_validation", "Using extensions:",
                                 "create instance result: 0", "physical device: ", " -  memory 0: ", "cpu memory: ", "gpu memory: ",
                                 "shared memory: ", "Allowed device extensions:", "vkCreateDevice successful", "Creating per-thread resources...",
                                 "surface capabilities: ", "surface format: ", "selected swapchain format : ", c.quality_line, c.samples_line,
                                 c.scale_line, c.path_line, "first frame presented", "Wrote the last composed frame"})
            EXPECT_TRUE(log.find(line) != std::string::npos) << "missing: " << line << "\n" << log;
        // Errors, warnings and performance warnings all arrive as error lines of the Vulkan section.
        EXPECT_EQ(count_lines_containing(log, "ERROR: [Vulkan]"), 0) << log;
        EXPECT_TRUE(unexpected_error_lines(log).empty()) << log;
        // Information reports stay few.
        EXPECT_LT(count_lines_containing(log, "Validation Information"), 5);

        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load((directory.path + "/shot.png").c_str(), &width, &height, &channels, 4);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 360);
        // The start level is drawn: the picture is not one flat colour.
        int distinct = 0;
        for (int i = 4; i < width * height * 4; i += 4)
            if (std::memcmp(pixels + i, pixels, 3) != 0) distinct += 1;
        EXPECT_GT(distinct, width * height / 4);
        stbi_image_free(pixels);
    }
}

// At the light quality the frame is drawn straight into the window's image: the
// window shows the picture the screenshot keeps, shaded floor and blended text
// alike, read back from the X server while the program runs.
TEST(Renderer_Run, AtTheLightQualityTheWindowShowsTheKeptFrame) {
    // Floor, wall and a tree, between the debug lines and the audio line: nothing
    // there moves or changes from frame to frame.
    constexpr int X = 0, Y = 110, W = 220, H = 120;
    Own_Display display;
    ASSERT_TRUE(display.ready);
    Temporary_Directory directory;
    Program_Run program(directory.path, display.name, "--width 640 --height 360 --quality low --screenshot shot.png");
    ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
    ASSERT_TRUE(eventually([&] { return program.log().find("first frame presented") != std::string::npos; })) << program.log();
    EXPECT_NE(program.log().find("frame drawn straight into the window's images"), std::string::npos) << program.log();
    // The level comes in and the player lands over the first frames, and on a
    // loaded machine two reads can fall within one frame: a new frame shows as a
    // change of the frame-time lines above, and the region must stay the same,
    // and show the level rather than a cleared window, over three new frames.
    ASSERT_TRUE(eventually([&] { return program.log().find("Changed to game") != std::string::npos; })) << program.log();
    auto distinct = [](const std::vector<u32>& pixels) {
        return std::count_if(pixels.begin(), pixels.end(), [&](u32 pixel) { return pixel != pixels[0]; });
    };
    constexpr int LINES_Y = 30, LINES_W = 260, LINES_H = 70;
    std::vector<u32> shown, lines;
    int frames_alike = 0;
    ASSERT_TRUE(eventually([&] {
        std::vector<u32> lines_now = window_pixels(display.name, program.window, 0, LINES_Y, LINES_W, LINES_H);
        if (lines_now.empty() || lines_now == lines) return false;
        lines = lines_now;
        std::vector<u32> now = window_pixels(display.name, program.window, X, Y, W, H);
        bool level = !now.empty() && distinct(now) > W * H / 4;
        frames_alike = level && now == shown ? frames_alike + 1 : 0;
        shown = now;
        return frames_alike >= 3;
    }));
    int status = program.close_and_wait();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.output();

    int width = 0, height = 0, channels = 0;
    stbi_uc* kept = stbi_load((directory.path + "/shot.png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(kept, nullptr) << program.log();
    ASSERT_EQ(width, 640);
    int differing = 0;
    for (int row = 0; row < H; row += 1)
        for (int column = 0; column < W; column += 1) {
            u32 window = shown[size_t(row * W + column)];
            const stbi_uc* pixel = kept + ((Y + row) * width + X + column) * 4;
            int largest = 0;
            for (int k = 0; k < 3; k += 1) largest = std::max(largest, std::abs(int((window >> (16 - 8 * k)) & 0xFF) - int(pixel[k])));
            if (largest > 1) differing += 1;
        }
    stbi_image_free(kept);
    EXPECT_EQ(differing, 0);
}

// A render scale outside 0.5 to 1 is refused before any window opens.
TEST(Renderer_Run, ARenderScaleOutsideHalfToOneIsRefused) {
    for (const char* scale : {"2", "0.25", "fast"}) {
        SCOPED_TRACE(scale);
        Temporary_Directory directory;
        std::string output;
        int status = run_command("'" + std::string(QM_EXECUTABLE) + "' --render-scale " + scale + " --exit-after-frames 1" + own_server_port_arguments(),
                                 directory.path, &output);
        EXPECT_EQ(status, 2) << output;
        std::string log = read_file_or_empty(directory.path + "/log.txt");
        EXPECT_NE(log.find(std::string("--render-scale takes a number from 0.5 to 1, not \"") + scale + "\"."), std::string::npos) << log;
        EXPECT_EQ(log.find("first frame presented"), std::string::npos);
    }
}

TEST(Renderer_Run, WithoutTheValidationLayerTheInstanceHasNoLayers) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X server (Xvfb) named by DISPLAY";
    Temporary_Directory directory;
    std::string output;
    // An empty layer directory hides every explicit layer from the loader.
    int status = run_command(leak_checker_setting(directory) + "VK_LAYER_PATH=\"$PWD\" VK_INSTANCE_LAYERS= '" + QM_EXECUTABLE +
                                 "' --width 320 --height 200 --exit-after-frames 2" + own_server_port_arguments(),
                             directory.path, &output);
    EXPECT_EQ(status, 0) << output;
    std::string log = read_file_or_empty(directory.path + "/log.txt");
    EXPECT_NE(log.find("Using layers:\n[Vulkan] Using extensions:"), std::string::npos) << log;
    EXPECT_NE(log.find("create instance result: 0"), std::string::npos);
    EXPECT_NE(log.find("first frame presented"), std::string::npos);
}

TEST(Renderer_Run, WithoutAVulkanDriverEndsWithStatusZeroAndNoEditorState) {
    Temporary_Directory directory;
    std::string output;
    int status = run_command(leak_checker_setting(directory) + "VK_ICD_FILENAMES=/nonexistent/no_driver.json '" + QM_EXECUTABLE + "' --exit-after-frames 1",
                             directory.path, &output);
    EXPECT_EQ(status, 0) << output;
    std::string log = read_file_or_empty(directory.path + "/log.txt");
    EXPECT_EQ(log.rfind("Quillmere, v0.1\n", 0), 0u) << log;
    // With a display the instance fails for want of a driver; without one, the window fails first.
    bool reason = log.find("could not create the Vulkan instance") != std::string::npos ||
                  log.find("SDL_CreateWindow returned 0") != std::string::npos ||
                  log.find("could not create a surface") != std::string::npos;
    EXPECT_TRUE(reason) << log;
    EXPECT_FALSE(std::filesystem::exists(directory.path + "/editor_state.txt"));
    EXPECT_EQ(log.find("first frame presented"), std::string::npos);
}
