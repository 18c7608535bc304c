#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/tick.h"
#include "audio/audio_device.h"
#include "audio/audio_meters.h"
#include "audio/mixer.h"
#include "audio/opus_playback.h"
#include "core/log.h"
#include "audio_test_support.h"

namespace {

// Sources of the tests: each writes a constant into both sides and counts its
// calls; one may end on its first call.
struct Test_Source {
    f32 value = 0;
    bool ends_at_once = false;
    std::atomic<u64> calls{0};
    std::atomic<u64> first_call_buffer{0};  // device buffers mixed before the first call
};

void test_playback(Audio_Source* source, Array_View<f32> output) {
    auto* test = static_cast<Test_Source*>(source->playback_data);
    if (test->calls.fetch_add(1) == 0) test->first_call_buffer = audio_device.callbacks.load();
    for (f32& sample : output) sample = test->value;
    if (test->ends_at_once) source->flags |= Can_Be_Destroyed;
}

Audio_Source test_source(Test_Source* test, u64 channel, f32 volume, u64 flags = 0) {
    Audio_Source source;
    source.channel = channel;
    source.volume = volume;
    source.flags = flags;
    source.playback_callback = test_playback;
    source.playback_data = test;
    return source;
}

s64 count_equal(const std::vector<f32>& samples, f32 value) {
    s64 count = 0;
    for (f32 s : samples) count += s == value ? 1 : 0;
    return count;
}

TEST(Audio_Stream, SilenceWithoutSourcesAndBothMetersAtZero) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
    Log_Recorder log;
    audio_init();
    ASSERT_TRUE(audio_device.streaming) << log.all();
    EXPECT_TRUE(log.contains("sample rate: "));
    wait_for_callbacks(4);
    EXPECT_EQ(audio_device.meters.level_left.load(), 0.0f);
    EXPECT_EQ(audio_device.meters.level_right.load(), 0.0f);
    audio_shutdown();
    std::vector<f32> captured = alsa.captured();
    EXPECT_GE(captured.size(), size_t(4 * 2 * AUDIO_FRAMES_PER_BUFFER));
    EXPECT_EQ(count_equal(captured, 0.0f), s64(captured.size()));
}

TEST(Audio_Stream, SourceReachesTheDeviceScaledBySourceAndChannelVolumeWithoutClipping) {
    struct Case {
        f32 value, volume;
        u64 channel;
        f32 expected;
    };
    const Case cases[] = {
        {1.0f, 0.5f, AUDIO_CHANNEL_DEFAULT_1, 1.0f * 0.5f * 0.7f},
        {2.0f, 1.0f, AUDIO_CHANNEL_DEFAULT_2, soft_limit(2.0f * 0.7f)},  // above full scale: limited, not clipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Alsa_Test_Setup alsa(true);
        instance_is_server = false;
        audio_init();
        ASSERT_TRUE(audio_device.streaming);
        Test_Source test;
        test.value = c.value;
        ASSERT_EQ(add_audio_source(test_source(&test, c.channel, c.volume)), 0);
        wait_for_callbacks(4);
        EXPECT_NEAR(audio_device.meters.level_left.load(), c.expected, 1e-6);
        EXPECT_NEAR(audio_device.meters.level_right.load(), c.expected, 1e-6);
        audio_shutdown();
        std::vector<f32> captured = alsa.captured();
        s64 silent = count_equal(captured, 0.0f);
        s64 playing = count_equal(captured, c.expected);
        // Whole buffers are either before the source was added or carry it.
        EXPECT_EQ(silent + playing, s64(captured.size()));
        EXPECT_GE(playing, 3 * 2 * AUDIO_FRAMES_PER_BUFFER);
    }
}

TEST(Audio_Stream, SourcesEndingInOneBufferAreAllRemovedAndTheMovedSourceIsStillMixed) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    Test_Source ending_a, ending_b, steady, waiting;
    ending_a.value = ending_b.value = 0.25f;
    ending_a.ends_at_once = ending_b.ends_at_once = true;
    steady.value = 1.0f;
    {
        // All four arrive in the same buffer: the callback takes commands under
        // this lock.
        std::lock_guard lock(mixer.mutex_sources);
        add_audio_source(test_source(&ending_a, AUDIO_CHANNEL_DEFAULT_2, 1.0f, Destroy_When_Finished));
        add_audio_source(test_source(&ending_b, AUDIO_CHANNEL_DEFAULT_2, 1.0f, Destroy_When_Finished));
        // Wants removal but never ends: stays.
        add_audio_source(test_source(&waiting, AUDIO_CHANNEL_DEFAULT_1, 1.0f, Destroy_When_Finished));
        add_audio_source(test_source(&steady, AUDIO_CHANNEL_DEFAULT_1, 1.0f));
    }
    wait_for_callbacks(4);
    EXPECT_EQ(audio_source_count(&mixer), 2);
    EXPECT_EQ(mixer.live_sources, 4);  // until the main thread takes the ended ones back
    release_finished_audio_sources(&mixer);
    EXPECT_EQ(mixer.live_sources, 2);
    audio_shutdown();

    EXPECT_EQ(ending_a.calls, 1u);
    EXPECT_EQ(ending_b.calls, 1u);
    EXPECT_EQ(steady.first_call_buffer, ending_a.first_call_buffer);
    EXPECT_EQ(waiting.first_call_buffer, ending_a.first_call_buffer);
    EXPECT_EQ(steady.calls, waiting.calls);
    EXPECT_GE(steady.calls, 4u);

    // The buffer in which the two ended carries them; every later one carries only
    // the steady source.
    std::vector<f32> captured = alsa.captured();
    EXPECT_EQ(count_equal(captured, soft_limit(0.7f + 2 * 0.25f * 0.7f)), 2 * AUDIO_FRAMES_PER_BUFFER);  // past full scale: limited
    EXPECT_EQ(count_equal(captured, 0.7f), s64(2 * AUDIO_FRAMES_PER_BUFFER * (steady.calls - 1)));
}

TEST(Audio_Stream, ServerRoleLogsTheRateAndOpensNoStream) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = true;
    Log_Recorder log;
    audio_init();
    EXPECT_TRUE(log.contains("sample rate: "));
    EXPECT_EQ(audio_device.stream, nullptr);
    EXPECT_FALSE(audio_device.streaming);
    EXPECT_EQ(mixer.channels.count, 3);
}

TEST(Audio_Stream, WithoutAnOutputDeviceTheProgramLogsItAndRunsSilently) {
    Alsa_Test_Setup alsa(false);
    instance_is_server = false;
    Log_Recorder log;
    audio_init();
    bool logged = false;
    for (const Logged_Message& m : log.messages)
        if (m.text.find("no audio output device") != std::string::npos && (m.flags & ERROR)) logged = true;
    EXPECT_TRUE(logged) << log.all();
    EXPECT_FALSE(audio_device.streaming);
    EXPECT_EQ(mixer.channels.count, 3);

    // Everything the game does with sound still works, without a sound.
    Test_Source test;
    EXPECT_EQ(add_audio_source(test_source(&test, AUDIO_CHANNEL_DEFAULT_1, 1.0f)), 0);
    EXPECT_FALSE(play_sound_3d(load_audio_clip("audio/footsteps/snow/01.opus"), {}, 5, 1, AUDIO_CHANNEL_FOOTSTEPS, 1));
    update_audio_meters(1.0f / 60.0f);
    Audio_Meter_Drawing nothing;
    draw_audio_meters(1.0f / 60.0f, nothing);
    EXPECT_EQ(test.calls, 0u);
}

TEST(Audio_Stream, SourceNamingNoChannelOrBeyondTheMixersRoomIsRefused) {
    Alsa_Test_Setup alsa(false);
    Log_Recorder log;
    audio_init();
    Test_Source test;
    EXPECT_EQ(add_audio_source(test_source(&test, 3, 1.0f)), -1);
    EXPECT_TRUE(log.contains("names channel 3"));
    EXPECT_EQ(audio_source_count(&mixer), 0);
    // The callback mixes from a copy made as large as the room up front.
    for (s64 i = 0; i < MAX_AUDIO_SOURCES; i += 1) ASSERT_EQ(add_audio_source(test_source(&test, AUDIO_CHANNEL_DEFAULT_1, 1.0f)), i);
    EXPECT_EQ(add_audio_source(test_source(&test, AUDIO_CHANNEL_DEFAULT_1, 1.0f)), -1);
    EXPECT_TRUE(log.contains("sounds play already; one more is not started."));
    clear_audio_sources(&mixer);
}

// The main thread adds one-shots and loops and clears them while another thread
// mixes as fast as it can: every source handed over comes back exactly once, to be
// freed on the main thread, and the counts agree at the end.
TEST(Audio_Stream, SourcesHandedOverWhileAnotherThreadMixesComeBackOnceEach) {
    struct Handed_Over {
        std::atomic<u64> mixed{0};
        u64 released = 0;  // main thread
        bool ends = false;
    };
    audio_setup_mixer(48000);
    std::vector<Handed_Over> records(3000);
    auto playback = [](Audio_Source* source, Array_View<f32>) {
        auto* record = static_cast<Handed_Over*>(source->playback_data);
        record->mixed.fetch_add(1, std::memory_order_relaxed);
        if (record->ends) source->flags |= Can_Be_Destroyed;
    };
    auto release = [](Audio_Source* source) { static_cast<Handed_Over*>(source->playback_data)->released += 1; };

    set_mixed_on_device_thread(&mixer, true);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        std::vector<f32> output(2 * AUDIO_FRAMES_PER_BUFFER), scratch(4 * AUDIO_FRAMES_PER_BUFFER);
        while (!stop.load()) mix_device_buffer(&mixer, {s64(scratch.size()), scratch.data()}, output.data(), 64);
    });
    s64 accepted = 0;
    for (size_t i = 0; i < records.size(); i += 1) {
        records[i].ends = i % 5 != 0;  // every fifth loops until a clear
        Audio_Source source;
        source.channel = AUDIO_CHANNEL_DEFAULT_1;
        source.flags = Destroy_When_Finished;
        source.playback_callback = playback;
        source.playback_data = &records[i];
        source.release = release;
        // A full mixer refuses: the ended ones are taken back first.
        while (mixer.live_sources >= MAX_AUDIO_SOURCES) {
            std::this_thread::yield();
            release_finished_audio_sources(&mixer);
        }
        if (add_audio_source(source) >= 0) accepted += 1;
        if (i % 7 == 0) release_finished_audio_sources(&mixer);
        if (i % 250 == 249) clear_audio_sources(&mixer);
    }
    clear_audio_sources(&mixer);
    stop = true;
    device.join();
    set_mixed_on_device_thread(&mixer, false);
    release_finished_audio_sources(&mixer);

    EXPECT_EQ(accepted, s64(records.size()));
    EXPECT_EQ(mixer.live_sources, 0);
    EXPECT_EQ(audio_source_count(&mixer), 0);
    for (const Handed_Over& record : records) ASSERT_EQ(record.released, 1u);
    audio_shutdown();
}

TEST(Audio_Meters, BarsSpanMinus120To3DecibelsAndTheSpringSettlesWithoutOvershoot) {
    EXPECT_EQ(audio_meter_bar_height(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(audio_meter_bar_height(1.0f), 300.0f * 120.0f / 123.0f);
    EXPECT_FLOAT_EQ(audio_meter_bar_height(10.0f), 300.0f);
    EXPECT_FLOAT_EQ(audio_meter_bar_height(std::exp(-3.0f)), 300.0f * 60.0f / 123.0f);

    {
        audio_device.meters.level_left = 0.5f;
        audio_device.meters.level_right = 0.0f;
        audio_device.meters.displayed_right = 0.25f;
    }
    f32 previous_left = 0;
    for (int frame = 0; frame < 60; frame += 1) {
        update_audio_meters(1.0f / 60.0f);
        EXPECT_GE(audio_device.meters.displayed_left, previous_left);
        EXPECT_LE(audio_device.meters.displayed_left, 0.5f);
        EXPECT_GE(audio_device.meters.displayed_right, 0.0f);
        previous_left = audio_device.meters.displayed_left;
    }
    EXPECT_NEAR(audio_device.meters.displayed_left, 0.5f, 1e-4);
    EXPECT_NEAR(audio_device.meters.displayed_right, 0.0f, 1e-4);
    audio_device.meters.level_left = 0;
    audio_device.meters.displayed_left = audio_device.meters.velocity_left = 0;
    audio_device.meters.displayed_right = audio_device.meters.velocity_right = 0;
}

struct Drawn {
    std::vector<std::string> texts;
    std::vector<std::vector<f32>> bars;  // x, bottom, width, height
};

TEST(Audio_Meters, OverlayDrawsTheLoadAndTwoBarsStandingAtTheirPlaces) {
    audio_device.meters.level_left = 1.0f;
    audio_device.meters.displayed_left = 1.0f;
    Drawn drawn;
    Audio_Meter_Drawing drawing;
    drawing.user_data = &drawn;
    drawing.draw_text = [](std::string_view text, f32, f32, void* user) {
        static_cast<Drawn*>(user)->texts.emplace_back(text);
    };
    drawing.draw_bar = [](std::string_view sprite, f32 x, f32 bottom, f32 width, f32 height, void* user) {
        EXPECT_EQ(sprite, "uibox");
        static_cast<Drawn*>(user)->bars.push_back({x, bottom, width, height});
    };
    draw_audio_meters(1.0f / 60.0f, drawing);
    ASSERT_EQ(drawn.texts.size(), 1u);
    EXPECT_EQ(drawn.texts[0], "Audio CPU load: 0");  // no stream runs here
    ASSERT_EQ(drawn.bars.size(), 2u);
    EXPECT_EQ(drawn.bars[0], (std::vector<f32>{32, 600, 4, audio_meter_bar_height(1.0f)}));
    EXPECT_EQ(drawn.bars[1], (std::vector<f32>{40, 600, 4, 0}));
    audio_device.meters.level_left = 0;
    audio_device.meters.displayed_left = audio_device.meters.velocity_left = 0;
}

}  // namespace

namespace {

// Whether a denormal product comes out as zero on the thread that calls it.
struct Denormal_Probe {
    std::atomic<int> in_callback{-1};
    std::atomic<int> in_worker{-1};
};

int denormal_flushed() {
    volatile f32 tiny = 1e-30f;
    f32 product = tiny * 1e-10f;  // 1e-40 is below the smallest normal float
    return product == 0.0f ? 1 : 0;
}
void probe_playback(Audio_Source* source, Array_View<f32>) {
    static_cast<Denormal_Probe*>(source->playback_data)->in_callback = denormal_flushed();
}
void probe_fill(void* data) { static_cast<Denormal_Probe*>(data)->in_worker = denormal_flushed(); }

// Holds every log line naming a refused channel until released (or 5 s passed).
struct Stalling_Logger {
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};
void stalling_log(std::string_view message, const Log_Info&, void* user_data) {
    auto* logger = static_cast<Stalling_Logger*>(user_data);
    if (message.find("names channel") == std::string_view::npos) return;
    logger->entered = true;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!logger->released && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Echoes fade out through denormal numbers; the device callback's thread and the
// worker that decodes ahead treat them as zero.
TEST(Audio_Stream, TheAudioThreadsFlushDenormalsToZero) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    Denormal_Probe probe;
    Audio_Source source;
    source.channel = AUDIO_CHANNEL_DEFAULT_1;
    source.volume = 1;
    source.playback_callback = probe_playback;
    source.fill = probe_fill;
    source.playback_data = &probe;
    ASSERT_EQ(add_audio_source(source), 0);
    wait_for_callbacks(4);
    // The worker fills after a buffer has been mixed: it may come a little later.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (probe.in_worker.load() < 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(probe.in_callback.load(), 1);
    EXPECT_EQ(probe.in_worker.load(), 1);
    audio_shutdown();
}

// A refused source is logged after the mixer's lock is let go: a log that stalls
// (a slow console, a full disk) never holds up the device callback.
TEST(Audio_Stream, ALogThatStallsNeverHoldsUpTheCallback) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    Stalling_Logger logger;
    set_process_logger(stalling_log, &logger);
    Test_Source test;
    std::thread adder([&] { EXPECT_EQ(add_audio_source(test_source(&test, 9, 1.0f)), -1); });
    while (!logger.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    u64 before = audio_device.callbacks.load();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (audio_device.callbacks.load() < before + 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(audio_device.callbacks.load(), before + 3);
    logger.released = true;
    adder.join();
    reset_process_logger();
    audio_shutdown();
}

// A device that stops mid-run (here its stream is aborted behind the program's
// back, as when the device is unplugged) is noticed once; while it is gone no
// one-shot starts, so the mixer does not fill up; the stream comes back when the
// default device takes it again.
TEST(Audio_Stream, ALostDeviceIsNoticedOnceAndTheStreamComesBack) {
    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    Log_Recorder log;
    audio_watch_device(100);
    wait_for_callbacks(2);
    audio_watch_device(100.5);
    ASSERT_TRUE(audio_device.streaming);

    ASSERT_EQ(Pa_AbortStream(audio_device.stream), paNoError);
    audio_watch_device(101);
    EXPECT_FALSE(audio_device.streaming);
    Generic_Asset clip = load_audio_clip("audio/footsteps/snow/01.opus");
    for (int i = 0; i < 300; i += 1) ASSERT_FALSE(play_sound_3d(clip, {}, 5, 1, AUDIO_CHANNEL_FOOTSTEPS, 1));
    EXPECT_EQ(audio_source_count(&mixer), 0);
    audio_watch_device(101.5);  // too soon to try again
    EXPECT_FALSE(audio_device.streaming);
    audio_watch_device(103.5);
    ASSERT_TRUE(audio_device.streaming);
    u64 before = audio_device.callbacks.load();
    wait_for_callbacks(2);
    EXPECT_GE(audio_device.callbacks.load(), before + 2);
    EXPECT_TRUE(play_sound_3d(clip, {}, 5, 1, AUDIO_CHANNEL_FOOTSTEPS, 1));

    int stopped = 0, back = 0, errors = 0;
    {
        std::lock_guard<std::mutex> guard(log.mutex);
        for (const Logged_Message& m : log.messages) {
            stopped += m.text.find("The audio device stopped; no sound is started until it returns.") != std::string::npos;
            back += m.text.find("The audio device is back.") != std::string::npos;
            errors += (m.flags & ERROR) != 0;
        }
    }
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(errors, 0);  // no line per refused sound
    audio_shutdown();
}

// The final mix never goes past full scale: quiet samples pass untouched, loud
// ones bend smoothly below 1; three loud sources at once stay within it.
TEST(Audio_Stream, TheMixStaysWithinFullScale) {
    EXPECT_EQ(soft_limit(0.35f), 0.35f);
    EXPECT_EQ(soft_limit(-0.9f), -0.9f);
    f32 previous = 0.9f;
    for (f32 x = 0.901f; x < 50; x *= 1.1f) {
        f32 y = soft_limit(x);
        EXPECT_GE(y, previous) << x;  // louder stays louder
        EXPECT_LE(y, 1.0f) << x;
        EXPECT_EQ(soft_limit(-x), -y);
        previous = y;
    }
    EXPECT_NEAR(soft_limit(0.9001f), 0.9001f, 1e-6f);  // no step at the knee
    EXPECT_LE(soft_limit(INFINITY), 1.0f);

    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    Test_Source loud[3];
    for (Test_Source& source : loud) {
        source.value = 1.0f;
        ASSERT_GE(add_audio_source(test_source(&source, AUDIO_CHANNEL_DEFAULT_1, 1.0f)), 0);
    }
    wait_for_callbacks(4);
    audio_shutdown();
    std::vector<f32> captured = alsa.captured();
    s64 loud_samples = count_equal(captured, soft_limit(3 * 0.7f));
    EXPECT_GE(loud_samples, 3 * 2 * AUDIO_FRAMES_PER_BUFFER);
    for (f32 sample : captured) ASSERT_LE(std::fabs(sample), 1.0f);
}
