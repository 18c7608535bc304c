#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "assets/package.h"
#include "audio/audio_clip.h"
#include "audio/audio_device.h"
#include "audio/opus_playback.h"
#include "audio_test_support.h"
#include "core/random.h"

namespace {

// Keeps encoded bytes alive for a clip that refers to them in place.
struct Test_Clip {
    std::vector<u8> bytes;
    Generic_Asset handle;
};

Test_Clip make_test_clip(std::vector<u8> bytes) {
    Test_Clip clip;
    clip.bytes = std::move(bytes);
    Audio_Clip value;
    value.data = {s64(clip.bytes.size()), clip.bytes.data()};
    u64 index = store_asset(&audio_clips, value, "test clip");
    clip.handle = handle_of_slot(audio_clips, Asset_Type::Audio_Clip, index);
    return clip;
}

TEST(Audio_Playback, ResamplingRatioFollowsDeviceRateAndPitch) {
    EXPECT_EQ(resampling_ratio(48000, 1.0f), 1.0);
    EXPECT_DOUBLE_EQ(resampling_ratio(44100, 1.0f), 0.91875);
    EXPECT_NEAR(resampling_ratio(48000, 1.7f), 0.588, 0.0005);
}

TEST(Audio_Playback, PackagedClipsLoadOnceAndReferToThePackage) {
    for (const char* name : {"audio/footsteps/snow/01.opus", "audio/footsteps/snow/05.opus", "audio/throw/throw_01.opus",
                             "audio/throw/throw_02.opus", "audio/snow_cannon.opus", "audio/wind_loop.opus"}) {
        SCOPED_TRACE(name);
        Generic_Asset first = load_audio_clip(name);
        ASSERT_EQ(first.type, Asset_Type::Audio_Clip);
        EXPECT_EQ(load_audio_clip(name), first);
        bool found = false;
        std::string_view packed = find_packed_file(name, &found);
        Audio_Clip* clip = get_audio_clip(first);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(static_cast<const void*>(clip->data.data), static_cast<const void*>(packed.data()));
        Opus_Playback_Data* data = open_opus_playback(clip, 1.0f, Opus_Playback_Data::Playing);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(op_channel_count(data->file, -1), 2);
        release_opus_playback(data);
    }
    EXPECT_EQ(load_audio_clip("audio/missing.opus"), Generic_Asset{});
    EXPECT_EQ(load_audio_clip("missing"), Generic_Asset{});
}

// Drives one source's playback callback directly, one device buffer at a time.
struct Direct_Playback {
    Audio_Source source;
    std::vector<f32> output;

    Direct_Playback(Opus_Playback_Data* data, u64 source_flags, s64 frames) {
        source.playback_callback = opus_playback_callback;
        source.playback_data = data;
        source.flags = source_flags;
        output.resize(size_t(2 * frames));
    }
    Opus_Playback_Data* data() { return static_cast<Opus_Playback_Data*>(source.playback_data); }
    void run() {
        std::fill(output.begin(), output.end(), 0.0f);
        opus_playback_callback(&source, {s64(output.size()), output.data()});
    }
};

TEST(Audio_Playback, EndOfAClipDependsOnLoopAndOnWhoRemovesTheSource) {
    audio_device.sample_rate = 48000;
    Test_Clip clip = make_test_clip(encode_ogg_opus(sine_frames(3000, 440, 0.5f)));
    struct Case {
        const char* name;
        u64 playback_flags;
        u64 source_flags;
        bool playing_at_end;
        bool destroyable_at_end;
    };
    const Case cases[] = {
        {"loop", Opus_Playback_Data::Playing | Opus_Playback_Data::Loop, 0, true, false},
        {"one-shot", Opus_Playback_Data::Playing, Destroy_When_Finished, true, true},
        {"kept one-shot", Opus_Playback_Data::Playing, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Direct_Playback playback(open_opus_playback(get_audio_clip(clip.handle), 1.0f, c.playback_flags), c.source_flags, 1024);
        for (int buffer = 0; buffer < 6; buffer += 1) playback.run();  // 6144 frames: past the clip's end
        EXPECT_EQ((playback.data()->flags & Opus_Playback_Data::Playing) != 0, c.playing_at_end);
        EXPECT_EQ((playback.source.flags & Can_Be_Destroyed) != 0, c.destroyable_at_end);
        release_opus_playback(playback.data());
    }
}

TEST(Audio_Playback, StoppedPlaybackIsSilentAndDecodesNothing) {
    audio_device.sample_rate = 48000;
    Test_Clip clip = make_test_clip(encode_ogg_opus(sine_frames(3000, 440, 0.5f)));
    Direct_Playback playback(open_opus_playback(get_audio_clip(clip.handle), 1.0f, 0), 0, 1024);
    playback.run();
    EXPECT_EQ(playback.data()->current_write_offset, 0u);
    EXPECT_EQ(playback.data()->resampler, nullptr);
    for (f32 sample : playback.output) EXPECT_EQ(sample, 0.0f);
    release_opus_playback(playback.data());
}

TEST(Audio_Playback, DamagedClipStopsItselfAndKeepsItsBufferInBounds) {
    audio_device.sample_rate = 44100;
    std::vector<u8> bytes = encode_ogg_opus(sine_frames(48000, 440, 0.5f));
    // Keep the two header pages readable and scramble the audio after the first
    // few hundred bytes.
    Random_State random;
    random_seed(&random, 7);
    for (size_t i = 400; i < bytes.size(); i += 1) bytes[i] = u8(random_next(&random));
    Test_Clip clip = make_test_clip(bytes);
    for (u64 flags : {u64(Opus_Playback_Data::Playing | Opus_Playback_Data::Loop), u64(Opus_Playback_Data::Playing)}) {
        Opus_Playback_Data* data = open_opus_playback(get_audio_clip(clip.handle), 1.0f, flags);
        if (!data) continue;  // refused at open: not played at all, which is also fine
        Direct_Playback playback(data, 0, 1024);
        for (int buffer = 0; buffer < 60; buffer += 1) {
            playback.run();
            EXPECT_LE(data->current_write_offset, u64(OPUS_IMMEDIATE_FLOATS));
            EXPECT_EQ(data->current_write_offset % 2, 0u);
        }
        EXPECT_FALSE(data->flags & Opus_Playback_Data::Playing);
        release_opus_playback(data);
    }
    // An empty looping clip must not spin: it stops.
    Test_Clip empty = make_test_clip(encode_ogg_opus({}));
    Opus_Playback_Data* data =
        open_opus_playback(get_audio_clip(empty.handle), 1.0f, Opus_Playback_Data::Playing | Opus_Playback_Data::Loop);
    ASSERT_NE(data, nullptr);
    Direct_Playback playback(data, 0, 1024);
    playback.run();
    EXPECT_FALSE(data->flags & Opus_Playback_Data::Playing);
    release_opus_playback(data);

    Test_Clip garbage = make_test_clip(std::vector<u8>(100, 0x55));
    EXPECT_EQ(open_opus_playback(get_audio_clip(garbage.handle), 1.0f, Opus_Playback_Data::Playing), nullptr);
    EXPECT_EQ(start_level_sound(garbage.handle, 0, 1.0f, nullptr), -1);
}

TEST(Audio_Playback, LoopShorterThanOneBufferPlaysWithoutGaps) {
    Alsa_Test_Setup alsa(true);
    launch_settings.is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    // 480 frames: ten whole periods of 1 kHz, so the loop has no seam.
    Test_Clip clip = make_test_clip(encode_ogg_opus(sine_frames(480, 1000, 0.5f)));
    ASSERT_EQ(start_level_sound(clip.handle, AUDIO_CHANNEL_DEFAULT_1, 1.0f, nullptr), 0);
    wait_for_callbacks(8);
    audio_shutdown();

    std::vector<f32> captured = alsa.captured();
    size_t start = 0;
    while (start < captured.size() && captured[start] == 0.0f) start += 1;
    start += 2 * 256;  // past the resampler's ramp-up
    ASSERT_GT(captured.size(), start + 6 * 2 * 1024);
    // Every stretch of 64 frames carries the tone (RMS 0.5 * 0.7 / sqrt 2 = 0.25).
    s64 quiet_windows = 0;
    for (size_t at = start; at + 128 <= captured.size(); at += 128) {
        f64 sum = 0;
        for (size_t i = at; i < at + 128; i += 1) sum += f64(captured[i]) * captured[i];
        if (std::sqrt(sum / 128) < 0.15) quiet_windows += 1;
    }
    EXPECT_EQ(quiet_windows, 0);
}

// Wraps the clip callback to see in which device buffer the clip ends.
std::atomic<u64> one_shot_calls{0};
std::atomic<u64> calls_after_end{0};
std::atomic<bool> one_shot_ended{false};

void watched_playback(Audio_Source* source, Array_View<f32> output) {
    one_shot_calls += 1;
    if (one_shot_ended) calls_after_end += 1;
    opus_playback_callback(source, output);
    if (source->flags & Can_Be_Destroyed) one_shot_ended = true;
}

TEST(Audio_Playback, OneShotLeavesTheMixerInTheBufferInWhichItEnds) {
    Alsa_Test_Setup alsa(true);
    launch_settings.is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    Test_Clip clip = make_test_clip(encode_ogg_opus(sine_frames(2400, 440, 0.5f)));

    Audio_Source source;
    source.channel = AUDIO_CHANNEL_DEFAULT_1;
    source.volume = 1.0f;
    source.flags = Destroy_When_Finished;
    source.playback_callback = watched_playback;
    source.playback_data = open_opus_playback(get_audio_clip(clip.handle), 1.0f, Opus_Playback_Data::Playing);
    source.release = release_clip_source;
    ASSERT_NE(source.playback_data, nullptr);
    ASSERT_EQ(add_audio_source(source), 0);
    while (!one_shot_ended) wait_for_callbacks(1);
    wait_for_callbacks(3);
    {
        std::lock_guard lock(mixer.mutex_sources);
        EXPECT_EQ(mixer.sources.count, 0);
        EXPECT_EQ(mixer.finished.count, 1);
    }
    EXPECT_EQ(calls_after_end, 0u);
    // 2400 frames at 48 kHz last 2205 frames at 44.1 kHz: three device buffers.
    EXPECT_EQ(one_shot_calls, 3u);

    // The main thread frees what the removed one-shot owned.
    release_finished_audio_sources(&mixer);
    EXPECT_EQ(mixer.finished.count, 0);
}

TEST(Audio_Playback, SpatialOneShotOfThePackagePlaysOnTheEchoChannelAndIsReleased) {
    Alsa_Test_Setup alsa(true);
    launch_settings.is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    set_audio_listener({0, 1.6f, 0}, {0, 0, 1});
    Log_Recorder log;
    ASSERT_TRUE(play_sound_3d(load_audio_clip("audio/footsteps/snow/01.opus"), {-1, 1.6f, 0}, 5, 1.0f, AUDIO_CHANNEL_FOOTSTEPS,
                              1.3f));
    // An unreadable clip is logged and not played.
    Test_Clip garbage = make_test_clip(std::vector<u8>(64, 0x11));
    EXPECT_FALSE(play_sound_3d(garbage.handle, {}, 5, 1.0f, AUDIO_CHANNEL_FOOTSTEPS, 1.0f));
    EXPECT_TRUE(log.contains("Could not load clip "));
    for (;;) {
        wait_for_callbacks(1);
        std::lock_guard lock(mixer.mutex_sources);
        if (mixer.sources.count == 0) break;
    }
    wait_for_callbacks(2);
    release_finished_audio_sources(&mixer);
    EXPECT_EQ(mixer.finished.count, 0);
    audio_shutdown();

    // Heard louder on the right, where the sound is.
    std::vector<f32> captured = alsa.captured();
    f64 left = 0, right = 0;
    for (size_t k = 0; k + 1 < captured.size(); k += 2) {
        left += std::fabs(captured[k]);
        right += std::fabs(captured[k + 1]);
    }
    EXPECT_GT(left, 0.0);
    EXPECT_GT(right, 2.0 * left);
    set_audio_listener({}, {});
}

}  // namespace
