// The device callback's thread must never allocate. This file replaces the C
// allocator of the test program with one that counts the calls made on the audio
// thread; the sanitizers bring their own allocator, so there it is left out.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/tick.h"
#include "audio/audio_device.h"
#include "audio/audio_worker.h"
#include "audio/opus_playback.h"
#include "audio_test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_COUNTS_ALLOCATIONS 0
#else
#define QM_COUNTS_ALLOCATIONS 1
#endif

namespace {
// Set on the audio thread by the marker source below, from its first call on.
thread_local bool on_audio_thread = false;
std::atomic<u64> audio_thread_allocations{0};

void count() {
    if (on_audio_thread) audio_thread_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if QM_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* memory, size_t size) {
    count();
    return __libc_realloc(memory, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** memory, size_t alignment, size_t size) {
    count();
    *memory = __libc_memalign(alignment, size);
    return *memory ? 0 : 12;  // ENOMEM
}
}
#endif

namespace {

std::atomic<u64> marker_calls{0};

void mark_audio_thread(Audio_Source*, Array_View<f32>) {
    on_audio_thread = true;
    marker_calls.fetch_add(1);
}

TEST(Audio_Realtime, TheAudioThreadAllocatesNothingWhileOneShotsStartAndEnd) {
    if (!QM_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator is in place";
    Alsa_Test_Setup alsa(true);
    instance_is_server = false;
    audio_init();
    ASSERT_TRUE(audio_device.streaming);
    set_audio_listener({0, 1.6f, 0}, {0, 0, 1});

    // A level sound, and a silent source that marks the thread it is mixed on.
    ASSERT_GE(start_level_sound(load_audio_clip("audio/wind_loop.opus"), AUDIO_CHANNEL_DEFAULT_1, 0.5f, nullptr), 0);
    Audio_Source marker;
    marker.playback_callback = mark_audio_thread;
    ASSERT_GE(add_audio_source(marker), 0);
    while (marker_calls < 2) wait_for_callbacks(1);
    audio_thread_allocations = 0;

    // One-shots of the game, started and ended, as footsteps and throws do.
    const char* clips[] = {"audio/footsteps/snow/01.opus", "audio/footsteps/snow/03.opus", "audio/throw/throw_01.opus"};
    for (int round = 0; round < 3; round += 1) {
        for (int i = 0; i < 6; i += 1)
            ASSERT_TRUE(play_sound_3d(load_audio_clip(clips[i % 3]), {f32(i) - 3, 1.6f, 2}, 5, 1.0f, AUDIO_CHANNEL_FOOTSTEPS,
                                      0.9f + 0.15f * f32(i)));
        // Until only the level sound and the marker are left.
        while (mixer_source_count() != 2) release_finished_audio_sources(&mixer);
    }
    wait_for_callbacks(4);
    u64 allocations = audio_thread_allocations.load();
    audio_shutdown();

    EXPECT_EQ(allocations, 0u);
    std::vector<f32> captured = alsa.captured();
    f64 sum = 0;
    for (f32 sample : captured) sum += std::fabs(sample);
    EXPECT_GT(sum, 0.0);
}

s64 page_faults_of_this_thread() {
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A page the system maps on its first touch stalls the thread that touches it
// for as long as dozens of hand-overs. However many sounds come and go, neither
// the main thread's calls into the mixer nor the mixing thread's buffers after
// its first touch a page for the first time.
TEST(Audio_Realtime, NoPageIsTouchedForTheFirstTimeWhileSoundsComeAndGo) {
    if (!QM_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer maps its own memory as it goes";
    audio_setup_mixer(48000);
    audio_worker_start(&mixer);
    set_mixed_on_device_thread(&mixer, true);
    // More sounds than any of the hand-over rings holds, so every slot is used.
    std::vector<u32> mixed(3000, 0);
    std::atomic<s64> destroyed{0};
    auto playback = [](Audio_Source* source, Array_View<f32>) {
        *static_cast<u32*>(source->playback_data) += 1;
        source->flags |= Can_Be_Destroyed;
    };
    // As a clip's data goes: to the worker, which destroys it after its passes.
    static std::atomic<s64>* destroyed_count = nullptr;
    destroyed_count = &destroyed;
    auto release = [](Audio_Source* source) {
        audio_worker_retire(source->playback_data, [](void*) { destroyed_count->fetch_add(1); });
    };

    std::atomic<bool> stop{false};
    std::atomic<s64> mixing_faults{0};
    std::thread device([&] {
        std::vector<f32> output(2 * AUDIO_FRAMES_PER_BUFFER), scratch(4 * AUDIO_FRAMES_PER_BUFFER);
        mix_device_buffer(&mixer, {s64(scratch.size()), scratch.data()}, output.data(), 64);
        while (!stop.load()) {
            s64 before = page_faults_of_this_thread();
            mix_device_buffer(&mixer, {s64(scratch.size()), scratch.data()}, output.data(), 64);
            mixing_faults += page_faults_of_this_thread() - before;
        }
    });
    s64 main_faults = 0;
    auto counted = [&](auto&& call) {
        s64 before = page_faults_of_this_thread();
        call();
        main_faults += page_faults_of_this_thread() - before;
    };
    for (u32& count : mixed) {
        Audio_Source source;
        source.channel = AUDIO_CHANNEL_DEFAULT_1;
        source.flags = Destroy_When_Finished;
        source.playback_callback = playback;
        source.playback_data = &count;
        source.release = release;
        while (mixer.live_sources >= MAX_AUDIO_SOURCES / 2) {
            std::this_thread::yield();
            counted([] { release_finished_audio_sources(&mixer); });
        }
        counted([&] { ASSERT_GE(add_audio_source(source), 0); });
        audio_worker_wake();  // as a started clip does
        counted([] { release_finished_audio_sources(&mixer); });
    }
    while (mixer.live_sources > 0) {
        std::this_thread::yield();
        release_finished_audio_sources(&mixer);
    }
    stop = true;
    device.join();
    set_mixed_on_device_thread(&mixer, false);
    audio_shutdown();

    EXPECT_EQ(main_faults, 0);
    EXPECT_EQ(mixing_faults.load(), 0);
    EXPECT_EQ(destroyed.load(), s64(mixed.size()));
    for (u32 count : mixed) ASSERT_GE(count, 1u);
}

}  // namespace
