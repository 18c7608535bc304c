#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "core/tick.h"
#include "platform/package.h"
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
    // The worker's part, then the device's.
    void run() {
        opus_playback_fill(data());
        std::fill(output.begin(), output.end(), 0.0f);
        opus_playback_callback(&source, {s64(output.size()), output.data()});
    }
};

// The stretches of 128 floats in `samples` from `start` whose RMS is below `floor`.
s64 quiet_windows(const std::vector<f32>& samples, size_t start, f64 floor) {
    s64 quiet = 0;
    for (size_t at = start; at + 128 <= samples.size(); at += 128) {
        f64 sum = 0;
        for (size_t i = at; i < at + 128; i += 1) sum += f64(samples[i]) * samples[i];
        if (std::sqrt(sum / 128) < floor) quiet += 1;
    }
    return quiet;
}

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
    EXPECT_EQ(playback.data()->ring_written, 0u);
    for (f32 sample : playback.output) EXPECT_EQ(sample, 0.0f);
    release_opus_playback(playback.data());
}

TEST(Audio_Playback, DamagedPacketsInsideAClipThatOpens) {
    audio_device.sample_rate = 44100;
    // One second of tone in 10 ms packets; the Ogg pages stay valid, so the clip
    // opens and only the damaged packets are met while playing.
    std::vector<f32> tone = sine_frames(48000, 440, 0.5f);
    struct Case {
        const char* name;
        Opus_Packet_Damage damage;
        bool plays_to_the_end;  // else the damage ends the playback early
    };
    const Case cases[] = {
        // Packets of noise decode to noise: the clip plays on.
        {"scrambled packets", {Opus_Packet_Damage::Scramble, 40, 10}, true},
        // Packets that cannot be decoded at all are passed over.
        {"undecodable packets", {Opus_Packet_Damage::Invalid, 40, 5}, true},
        // A missing page leaves a hole the decoder steps over.
        {"one missing page", {Opus_Packet_Damage::Drop_Page, 40, 1}, true},
        // Holes after every packet: the clip is taken for corrupt and stops.
        {"pages missing throughout", {Opus_Packet_Damage::Drop_Page, 40, 40, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Test_Clip clip = make_test_clip(encode_ogg_opus(tone, c.damage));
        for (u64 flags : {u64(Opus_Playback_Data::Playing), u64(Opus_Playback_Data::Playing | Opus_Playback_Data::Loop)}) {
            bool loop = flags & Opus_Playback_Data::Loop;
            Opus_Playback_Data* data = open_opus_playback(get_audio_clip(clip.handle), 1.0f, flags);
            ASSERT_NE(data, nullptr);
            Direct_Playback playback(data, 0, 1024);
            std::vector<f32> played;
            for (int buffer = 0; buffer < 80 && (data->flags & Opus_Playback_Data::Playing); buffer += 1) {
                playback.run();
                EXPECT_LE(data->current_write_offset, u64(OPUS_IMMEDIATE_FLOATS));
                EXPECT_EQ(data->current_write_offset % 2, 0u);
                for (f32 sample : playback.output) ASSERT_TRUE(std::isfinite(sample));
                played.insert(played.end(), playback.output.begin(), playback.output.end());
            }
            // Sound up to the damage (0.4 s in) in every case.
            EXPECT_EQ(quiet_windows(std::vector<f32>(played.begin(), played.begin() + 2 * 15000), 2 * 256, 0.1), 0);
            if (c.plays_to_the_end && loop) {
                EXPECT_TRUE(data->flags & Opus_Playback_Data::Playing);  // goes round past the damage
            } else if (c.plays_to_the_end) {
                EXPECT_FALSE(data->flags & Opus_Playback_Data::Playing);
                // On past the damage to the end; what was lost is missing.
                EXPECT_GT(f64(played.size()) / 2, 35000);
                EXPECT_LT(f64(played.size()) / 2, 44100 + 2048);
            } else {
                EXPECT_FALSE(data->flags & Opus_Playback_Data::Playing);
                EXPECT_LT(f64(played.size()) / 2, 30000);  // stopped at the damage
            }
            release_opus_playback(data);
        }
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

TEST(Audio_Playback, HighPitchDecodesWhatTheRatioNeedsAndLeavesNoGaps) {
    // At pitch 1.7 a buffer of 1024 frames needs about 1741 frames of input.
    for (f64 rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        audio_device.sample_rate = rate;
        Test_Clip clip = make_test_clip(encode_ogg_opus(sine_frames(96000, 300, 0.5f)));
        Direct_Playback playback(open_opus_playback(get_audio_clip(clip.handle), 1.7f, Opus_Playback_Data::Playing), 0, 1024);
        std::vector<f32> played;
        for (int buffer = 0; buffer < 30; buffer += 1) {
            playback.run();
            played.insert(played.end(), playback.output.begin(), playback.output.end());
        }
        EXPECT_EQ(quiet_windows(played, 2 * 256, 0.15), 0);
        release_opus_playback(playback.data());
    }
}

TEST(Audio_Playback, LoopShorterThanOneBufferPlaysWithoutGaps) {
    audio_device.sample_rate = 44100;
    // 480 frames: ten whole periods of 1 kHz, so the loop has no seam.
    Test_Clip clip = make_test_clip(encode_ogg_opus(sine_frames(480, 1000, 0.5f)));
    Direct_Playback playback(
        open_opus_playback(get_audio_clip(clip.handle), 1.0f, Opus_Playback_Data::Playing | Opus_Playback_Data::Loop), 0, 1024);
    std::vector<f32> played;
    for (int buffer = 0; buffer < 12; buffer += 1) {
        playback.run();
        played.insert(played.end(), playback.output.begin(), playback.output.end());
    }
    // Every stretch of 64 frames past the converter's ramp-up carries the tone
    // (RMS 0.5 / sqrt 2 = 0.35).
    EXPECT_EQ(quiet_windows(played, 2 * 256, 0.2), 0);
    release_opus_playback(playback.data());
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
    instance_is_server = false;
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
    source.fill = opus_playback_fill;
    ASSERT_NE(source.playback_data, nullptr);
    // Made whole before it joins: the device below runs unpaced, faster than a
    // worker keeps up with.
    opus_playback_fill(source.playback_data);
    ASSERT_EQ(add_audio_source(source), 0);
    while (!one_shot_ended) wait_for_callbacks(1);
    wait_for_callbacks(3);
    EXPECT_EQ(audio_source_count(&mixer), 0);
    EXPECT_EQ(mixer.live_sources, 1);  // handed back, not yet freed
    EXPECT_EQ(calls_after_end, 0u);
    // 2400 frames at 48 kHz last 2205 frames at 44.1 kHz: three device buffers.
    EXPECT_EQ(one_shot_calls, 3u);

    // The main thread frees what the removed one-shot owned.
    release_finished_audio_sources(&mixer);
    EXPECT_EQ(mixer.live_sources, 0);
}

TEST(Audio_Playback, SpatialOneShotOfThePackagePlaysOnTheEchoChannelAndIsReleased) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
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
    while (mixer_source_count() != 0) continue;
    release_finished_audio_sources(&mixer);
    EXPECT_EQ(mixer.live_sources, 0);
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
