/*
 * Tests the main loop's fixed-step clock, the tick-lead adjustment, the switch between editor and
 * game, function-key requests and the start-up check of the procedure records. The fixture resets
 * the globals the loop reads. Each test starts in Editor mode with idle modules, an empty world
 * and tick zero, and replaces only the procedures it watches. A switch is requested by a key and
 * carried out by the next frame_update.
 */
#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "app/program_time.h"
#include "test_support.h"

namespace {

struct Main_Loop_Test : testing::Test {
    void SetUp() override {
        loop_state = Main_Loop_State{};
        app_mode = App_Mode::Editor;
        modules = idle_program_modules();
        input = Input_State{};
        current_tick = 0;
        replace_world({});
    }
    // Zeroes delta_seconds, which SetUp leaves alone, so one test's frame length cannot carry into
    // the next.
    void TearDown() override {
        loop_state = Main_Loop_State{};
        app_mode = App_Mode::Editor;
        modules = idle_program_modules();
        replace_world({});
        delta_seconds = 0;
    }
};

// The lambdas below capture nothing, so the count they raise lives here at namespace scope; each
// test sets it to zero before use.
int level_ticks = 0;

}  // namespace

TEST_F(Main_Loop_Test, FiftyMillisecondFrameRunsThreeTicksAndLeavesAlphaOneFifth) {
    app_mode = App_Mode::Game;
    level_ticks = 0;
    modules.play.level_tick = [](const std::vector<Input_Event>&) { level_ticks += 1; };
    static f32 alpha = -1;
    modules.play.submit_game_entities = [](f32 a) { alpha = a; };
    delta_seconds = 0.05f;
    // At 64 ticks a second one tick is 0.015625 s. 0.05 s holds 3 ticks (0.046875 s) and leaves
    // 0.003125 s, which divided by one tick is the 0.2 handed to submit_game_entities.
    frame_update();
    EXPECT_EQ(level_ticks, 3);
    EXPECT_EQ(current_tick, 3u);
    EXPECT_NEAR(loop_state.tick_accumulator, 0.003125f, 1e-6f);
    EXPECT_NEAR(alpha, 0.2f, 1e-4f);
}

TEST_F(Main_Loop_Test, ASlowFrameRunsAtMostAQuarterSecondOfTicks) {
    app_mode = App_Mode::Game;
    level_ticks = 0;
    modules.play.level_tick = [](const std::vector<Input_Event>&) { level_ticks += 1; };
    // The clock moves on over the skipped time, on a server as on a client.
    for (bool is_server : {true, false}) {
        instance_is_server = is_server;
        level_ticks = 0;
        loop_state.tick_accumulator = 0;
        u64 tick_before = current_tick;
        // Only 16 ticks run, a quarter second at 64 a second. Yet current_tick still advances by
        // all 1920, and the accumulator ends below one tick.
        delta_seconds = 30;  // a first frame on a loaded software renderer
        frame_update();
        EXPECT_EQ(level_ticks, 16);
        EXPECT_LT(loop_state.tick_accumulator, TICK_SECONDS);
        EXPECT_EQ(current_tick - tick_before, 30u * 64u) << is_server;
    }
    instance_is_server = true;
}

TEST_F(Main_Loop_Test, TickAdjustmentsKeepTheLeadAtOneOrMore) {
    struct Case { std::vector<s64> adjustments; s64 lead_after; f32 accumulator_after; };
    // Each case starts at a lead of 5, and the accumulator moves by the applied change times
    // TICK_SECONDS. The -20 is cut to -4, so the lead stops at 1.
    const Case cases[] = {
        {{-3}, 2, -3 * TICK_SECONDS},
        {{-1, -1}, 3, -2 * TICK_SECONDS},
        {{-20}, 1, -4 * TICK_SECONDS},
        {{+1}, 6, TICK_SECONDS},
        {{+2, -1}, 6, TICK_SECONDS},
    };
    for (const Case& c : cases) {
        s64 lead = 5;
        f32 accumulator = 0;
        for (s64 a : c.adjustments) apply_tick_adjustment(a, &lead, &accumulator);
        EXPECT_EQ(lead, c.lead_after);
        EXPECT_NEAR(accumulator, c.accumulator_after, 1e-7f);
    }
}

TEST_F(Main_Loop_Test, PlayingNeverAltersTheEditedLevel) {
    Log_Recorder log;
    static std::string title;
    modules.window.set_window_title = [](const char* t) { title = t; };
    auto kept = create_entity<Transform>();
    auto doomed = create_entity<Brush_Entity>();
    apply_pending_creations();

    switch_app_mode();
    EXPECT_EQ(app_mode, App_Mode::Game);
    EXPECT_EQ(title, "Quillmere - Game");
    EXPECT_TRUE(log.contains("Changed to game"));
    get_entity(kept)->position = {4, 5, 6};
    destroy_entity(doomed);
    create_entity<Snow_Ball>();
    apply_pending_creations();

    input.keyboard.key[Key_F5] = Pressed | This_Frame;
    check_function_keys();
    EXPECT_TRUE(loop_state.mode_switch_requested);
    delta_seconds = 0;
    frame_update();  // the switch happens at the start of the next frame
    EXPECT_EQ(app_mode, App_Mode::Editor);
    EXPECT_EQ(title, "Quillmere - Editor");
    EXPECT_TRUE(log.contains("Changed to editor"));
    // Back in the editor the world is the one kept before playing: two slots, the transform at the
    // origin, the brush still there and no snowball.
    EXPECT_EQ(world.slots.size(), 2u);
    EXPECT_EQ(get_entity(kept)->position, (Vector3{0, 0, 0}));
    EXPECT_NE(get_entity(doomed), nullptr);
    EXPECT_EQ(input.keyboard.key[Key_F5], 0u);  // input state reset by the switch
}

TEST_F(Main_Loop_Test, FunctionKeysNeedAFreshPress) {
    // Only Pressed together with This_Frame counts; either bit alone requests nothing.
    input.keyboard.key[Key_F5] = Pressed;  // held from before
    input.keyboard.key[Key_F1] = This_Frame;  // released
    check_function_keys();
    EXPECT_FALSE(loop_state.mode_switch_requested);
    EXPECT_FALSE(loop_state.fullscreen_toggle_requested);
    input.keyboard.key[Key_F1] = Pressed | This_Frame;
    check_function_keys();
    EXPECT_TRUE(loop_state.fullscreen_toggle_requested);
}

// Each program's records are complete; a record with a member left out stops
// start-up with an error that names the module and the procedure.
TEST(Program_Modules, AMissingProcedureIsNamedAtStartUp) {
    // Each missing procedure is logged on its own line naming its module, so two missing members
    // give two messages.
    EXPECT_TRUE(check_program_modules(windowed_program_modules()));
    EXPECT_TRUE(check_program_modules(headless_program_modules()));
    EXPECT_TRUE(check_program_modules(idle_program_modules()));
    EXPECT_TRUE(check_frame_extras(no_frame_extras()));

    Log_Recorder log;
    Program_Modules records = headless_program_modules();
    records.renderer.draw_frame = nullptr;
    records.network.take_tick_adjustment = nullptr;
    EXPECT_FALSE(check_program_modules(records));
    EXPECT_TRUE(log.contains("Start-up: the renderer's procedure \"draw_frame\" is missing")) << log.all();
    EXPECT_TRUE(log.contains("Start-up: the network's procedure \"take_tick_adjustment\" is missing")) << log.all();

    Frame_Extras extras = no_frame_extras();
    extras.record_picking_pass = nullptr;
    EXPECT_FALSE(check_frame_extras(extras));
    EXPECT_TRUE(log.contains("Start-up: the frame's procedure \"record_picking_pass\" is missing")) << log.all();
}
