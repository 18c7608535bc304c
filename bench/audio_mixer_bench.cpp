// The audio path with N clips playing (the goals are set for 32) and the echo
// chain of the sound-effect channel, as shares of one device buffer's period
// (1024 frames at 48 kHz, 21.3 ms): the device callback, which only mixes, and the
// worker that decodes and resamples ahead of it. A third measure is the longest
// time the main thread spends starting or releasing a sound while the callback
// and the worker run flat out on other threads, and its 99.9th percentile.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_worker.h"
#include "audio/opus_playback.h"

namespace {

constexpr f64 PERIOD_SECONDS = f64(AUDIO_FRAMES_PER_BUFFER) / 48000.0;

const char* const CLIPS[] = {"audio/wind_loop.opus", "audio/snow_cannon.opus", "audio/footsteps/snow/01.opus",
                             "audio/footsteps/snow/02.opus", "audio/footsteps/snow/03.opus", "audio/throw/throw_01.opus",
                             "audio/throw/throw_02.opus", "audio/footsteps/snow/04.opus"};

// A clip source as the game starts one; looping, so it plays throughout.
Audio_Source clip_source(s64 i, u64 flags) {
    bool spatial = i % 2 == 1;
    f32 pitch = spatial ? 0.9f + 0.025f * f32(i % 32) : 1.0f;
    Audio_Source source;
    source.channel = spatial ? AUDIO_CHANNEL_FOOTSTEPS : AUDIO_CHANNEL_DEFAULT_1;
    source.volume = 1.0f;
    source.flags = flags;
    source.playback_callback = opus_playback_callback;
    source.playback_data = open_opus_playback(get_audio_clip(load_audio_clip(CLIPS[i % 8])), pitch,
                                              Opus_Playback_Data::Playing | Opus_Playback_Data::Loop);
    source.effect_chain = spatial ? &make_spatializer({f32(i % 7) - 3, 1.6f, f32(i % 5)}, 5)->head : nullptr;
    source.release = release_clip_source;
    source.fill = opus_playback_fill;
    opus_playback_fill_to(static_cast<Opus_Playback_Data*>(source.playback_data), AUDIO_FRAMES_PER_BUFFER);
    return source;
}

bool start_clips(benchmark::State& state) {
    audio_setup_mixer(48000);
    set_audio_listener({0, 1.6f, 0}, {0, 0, 1});
    for (s64 i = 0; i < state.range(0); i += 1) {
        Audio_Source source = clip_source(i, 0);
        if (!source.playback_data || add_audio_source(source) < 0) {
            state.SkipWithError("a packaged clip did not open");
            return false;
        }
    }
    return true;
}

void report_share(benchmark::State& state) {
    // Rate inverted: seconds per buffer over the period, in percent.
    state.counters["period_percent"] = benchmark::Counter(f64(state.iterations()) * PERIOD_SECONDS / 100.0,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Audio_Callback(benchmark::State& state) {
    if (!start_clips(state)) return;
    std::vector<f32> output(2 * AUDIO_FRAMES_PER_BUFFER);
    for (auto _ : state) {
        audio_stream_callback(nullptr, output.data(), AUDIO_FRAMES_PER_BUFFER, nullptr, 0, &mixer);
        benchmark::DoNotOptimize(output.data());
        state.PauseTiming();
        audio_fill_sources(&mixer);
        state.ResumeTiming();
    }
    report_share(state);
    audio_shutdown();
}

void BM_Audio_Worker(benchmark::State& state) {
    if (!start_clips(state)) return;
    std::vector<f32> output(2 * AUDIO_FRAMES_PER_BUFFER);
    for (auto _ : state) {
        state.PauseTiming();
        audio_stream_callback(nullptr, output.data(), AUDIO_FRAMES_PER_BUFFER, nullptr, 0, &mixer);
        state.ResumeTiming();
        audio_fill_sources(&mixer);
    }
    report_share(state);
    audio_shutdown();
}

void BM_Audio_Main_Thread_Longest_Wait(benchmark::State& state) {
    if (!start_clips(state)) return;
    audio_worker_start(&mixer);
    set_mixed_on_device_thread(&mixer, true);
    std::atomic<bool> stop{false};
    // A device's pace: one buffer every period.
    std::thread device([&] {
        std::vector<f32> output(2 * AUDIO_FRAMES_PER_BUFFER);
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            audio_stream_callback(nullptr, output.data(), AUDIO_FRAMES_PER_BUFFER, nullptr, 0, &mixer);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<f64>(PERIOD_SECONDS));
            std::this_thread::sleep_until(next);
        }
    });
    std::vector<f64> waits, adds, releases;
    s64 started = 0;
    // What the thread went through inside the calls, read outside the timed
    // part: a wait would show as a switch it gave up the processor for, and a
    // first touch of a page as a fault.
    s64 switches_in_calls = 0, faults_in_calls = 0;
    auto timed = [&](std::vector<f64>* kind, auto&& call) {
        rusage before, after;
        getrusage(RUSAGE_THREAD, &before);
        auto start = std::chrono::steady_clock::now();
        call();
        f64 spent = std::chrono::duration<f64, std::micro>(std::chrono::steady_clock::now() - start).count();
        getrusage(RUSAGE_THREAD, &after);
        switches_in_calls += after.ru_nvcsw - before.ru_nvcsw;
        faults_in_calls += (after.ru_minflt - before.ru_minflt) + (after.ru_majflt - before.ru_majflt);
        waits.push_back(spent);
        kind->push_back(spent);
    };
    for (auto _ : state) {
        // One one-shot in, and whatever ended freed, as the game's frame does.
        Audio_Source source = clip_source(2 + (started++ % 6), Destroy_When_Finished);  // footsteps and throws
        static_cast<Opus_Playback_Data*>(source.playback_data)->fill_flags &= ~u64(Opus_Playback_Data::Loop);
        timed(&adds, [&] { add_audio_source(source); });
        timed(&releases, [&] { release_finished_audio_sources(&mixer); });
        std::this_thread::sleep_for(std::chrono::milliseconds(16));  // the rest of a frame
    }
    stop = true;
    device.join();
    set_mixed_on_device_thread(&mixer, false);
    auto percentile = [](std::vector<f64>* values, f64 share) {
        std::sort(values->begin(), values->end());
        return values->empty() ? 0.0 : (*values)[size_t(f64(values->size() - 1) * share)];
    };
    state.counters["longest_wait_us"] = percentile(&waits, 1);
    state.counters["p999_wait_us"] = percentile(&waits, 0.999);
    state.counters["median_add_us"] = percentile(&adds, 0.5);
    state.counters["median_release_us"] = percentile(&releases, 0.5);
    state.counters["switches_in_calls"] = f64(switches_in_calls);
    state.counters["page_faults_in_calls"] = f64(faults_in_calls);
    audio_shutdown();
}

}  // namespace

BENCHMARK(BM_Audio_Callback)->Arg(0)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Audio_Worker)->Arg(0)->Arg(8)->Arg(32)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Audio_Main_Thread_Longest_Wait)->Arg(32)->Iterations(1000)->Unit(benchmark::kMicrosecond);
