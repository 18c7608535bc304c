// The level's sound entities on the real mixer and device stream (an ALSA null
// device), across switches between play and the editor; and the footstep picker.
#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "app/program_time.h"
#include "audio/level_sounds.h"
#include "audio/opus_playback.h"
#include "audio_test_support.h"
#include "test_support.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "game/level_tick.h"
#include "game/player.h"

namespace {

struct Level_Sounds_Test : testing::Test {
    Program_Modules saved_modules;
    void SetUp() override {
        saved_modules = modules;
        modules = idle_program_modules();
        modules.play.level_tick = level_tick;
        modules.play.stop_level_sounds = leave_game;
        app_mode = App_Mode::Editor;
    }
    void TearDown() override {
        if (app_mode == App_Mode::Game) switch_app_mode();
        modules = saved_modules;
        replace_world({});
        reset_temporary_storage();
    }
};

}  // namespace

TEST_F(Level_Sounds_Test, PlayAddsOneLoopPerSoundEntityAndTheEditorDropsThemAll) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    ASSERT_TRUE(load_level("testing"));

    for (int round = 0; round < 2; round += 1) {
        SCOPED_TRACE(round);
        switch_app_mode();
        ASSERT_EQ(app_mode, App_Mode::Game);
        level_tick({});
        level_tick({});  // once each, not once per tick
        {
            ASSERT_EQ(mixer_source_count(), 2);
            // Read as the worker reads them: the mixing side changes them under this lock.
            std::lock_guard<std::mutex> guard(mixer.mutex_sources);  // the wind everywhere, the snow cannon at its place
            s64 spatial = 0;
            for (const Audio_Source& source : mixer.sources) {
                EXPECT_EQ(source.flags, 0u);  // looping level sounds, never removed by the mixer
                if (auto* effect = reinterpret_cast<Audio_Effect_Spatilize*>(source.effect_chain)) {
                    spatial += 1;
                    EXPECT_EQ(effect->position, (Vector3{10, 1, -10}));
                    EXPECT_EQ(effect->range, 15.0f);
                }
            }
            EXPECT_EQ(spatial, 1);
        }
        // A one-shot playing when the editor resumes goes too.
        EXPECT_TRUE(play_sound_3d(load_audio_clip("audio/footsteps/snow/01.opus"), {0, 0, 0}, 5, 1, AUDIO_CHANNEL_FOOTSTEPS, 1));
        EXPECT_EQ(mixer_source_count(), 3);
        switch_app_mode();
        EXPECT_EQ(mixer_source_count(), 0);
        for (auto reference : entities_of_type<Audio_Source_2D>()) EXPECT_FALSE(get_entity(reference)->initialized);
    }
}

TEST_F(Level_Sounds_Test, NothingStartsWhereNoStreamRuns) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = true;  // the server opens no stream
    audio_init();
    ASSERT_FALSE(audio_device.streaming);
    ASSERT_TRUE(load_level("testing"));
    switch_app_mode();
    level_tick({});
    EXPECT_EQ(mixer_source_count(), 0);
    EXPECT_FALSE(play_sound_3d(load_audio_clip("audio/footsteps/snow/01.opus"), {0, 0, 0}, 5, 1, AUDIO_CHANNEL_FOOTSTEPS, 1));
    EXPECT_EQ(mixer_source_count(), 0);
}

// A level sound that cannot start is reported once per play, not on every tick
// after; the others play.
TEST_F(Level_Sounds_Test, ASoundThatCannotStartIsReportedOncePerPlay) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    ASSERT_TRUE(load_level("testing"));
    for (auto reference : entities_of_type<Audio_Source_2D>()) get_entity(reference)->channel = 7;  // names no channel
    Log_Recorder log;
    auto count = [&](std::string_view text) {
        std::lock_guard<std::mutex> guard(log.mutex);
        int n = 0;
        for (const Logged_Message& m : log.messages) n += m.text.find(text) != std::string::npos;
        return n;
    };
    for (int play = 1; play <= 2; play += 1) {
        switch_app_mode();
        for (int i = 0; i < 64; i += 1) level_tick({});
        EXPECT_EQ(mixer_source_count(), 1);  // the snow cannon alone
        EXPECT_EQ(count("names channel 7"), play);
        EXPECT_EQ(count("Could not load clip"), play);
        switch_app_mode();
    }
}

TEST(Footsteps, PickerNeverRepeatsEitherOfTheLastTwoClips) {
    Player_Sounds sounds;
    s32 older = -1, newer = -1;
    for (int i = 0; i < 40; i += 1) {
        s32 pick = pick_footstep_clip(&sounds);
        ASSERT_GE(pick, 0);
        ASSERT_LT(pick, 5);
        EXPECT_NE(pick, newer);
        EXPECT_NE(pick, older);
        older = newer;
        newer = pick;
    }
}

TEST(Footsteps, StepsFollowTheSpeedAndAlternateFeet) {
    replace_world({});
    launch_settings = Launch_Settings{};
    instance_is_server = true;  // server: no sound starts, timing still runs
    auto transform = create_entity<Transform>();
    auto reference = create_entity<Player_1st_Person>();
    apply_pending_creations();
    Player_1st_Person* player = get_entity(reference);
    player->transform = transform;
    player->is_near_floor = true;
    player_game.sounds = {};
    time_seconds = 10;
    update_player_camera(player, get_entity(transform), 0, {1, 1}, time_seconds);  // standing: no step
    EXPECT_FALSE(player_game.sounds.stepped);
    player->velocity = player->interpolation_frame.velocity = {10, 0, 0};
    update_player_camera(player, get_entity(transform), 0, {1, 1}, time_seconds);
    EXPECT_TRUE(player_game.sounds.stepped);
    EXPECT_TRUE(player_game.sounds.last_step_was_right);
    time_seconds += 0.3f;  // less than 2 - 1.62 at full speed
    update_player_camera(player, get_entity(transform), 0, {1, 1}, time_seconds);
    EXPECT_TRUE(player_game.sounds.last_step_was_right);
    time_seconds += 0.1f;
    update_player_camera(player, get_entity(transform), 0, {1, 1}, time_seconds);
    EXPECT_FALSE(player_game.sounds.last_step_was_right);
    replace_world({});
    time_seconds = 0;
}
