// One device buffer of the mixer callback with N clips playing (the goal is set
// for 32) and the echo chain of the sound-effect channel, measured as a share of the buffer's period
// (1024 frames at 48 kHz, 21.3 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/audio_device.h"
#include "audio/opus_playback.h"

namespace {

void BM_Audio_Callback(benchmark::State& state) {
    audio_setup_mixer(48000);
    set_audio_listener({0, 1.6f, 0}, {0, 0, 1});
    const char* clips[] = {"audio/wind_loop.opus", "audio/snow_cannon.opus", "audio/footsteps/snow/01.opus",
                           "audio/footsteps/snow/02.opus", "audio/footsteps/snow/03.opus", "audio/throw/throw_01.opus",
                           "audio/throw/throw_02.opus", "audio/footsteps/snow/04.opus"};
    for (s64 i = 0; i < state.range(0); i += 1) {
        // Looping, so all 32 play throughout; half on the echo channel with a
        // spatialiser and a pitch, like the game's one-shots.
        Generic_Asset clip = load_audio_clip(clips[i % 8]);
        bool spatial = i % 2 == 1;
        Audio_Effect* chain = spatial ? &make_spatializer({f32(i % 7) - 3, 1.6f, f32(i % 5)}, 5)->head : nullptr;
        s64 index = start_level_sound(clip, spatial ? AUDIO_CHANNEL_FOOTSTEPS : AUDIO_CHANNEL_DEFAULT_1, 1.0f, chain);
        if (index < 0) {
            state.SkipWithError("a packaged clip did not open");
            return;
        }
        if (spatial) static_cast<Opus_Playback_Data*>(mixer.sources[index].playback_data)->pitch = 0.9f + 0.025f * f32(i);
    }
    std::vector<f32> output(2 * AUDIO_FRAMES_PER_BUFFER);
    for (auto _ : state) {
        audio_stream_callback(nullptr, output.data(), AUDIO_FRAMES_PER_BUFFER, nullptr, 0, &mixer);
        benchmark::DoNotOptimize(output.data());
    }
    constexpr f64 period_seconds = f64(AUDIO_FRAMES_PER_BUFFER) / 48000.0;
    // Rate inverted: seconds per buffer over the period, in percent.
    state.counters["period_percent"] =
        benchmark::Counter(f64(state.iterations()) * period_seconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    audio_shutdown();
}
BENCHMARK(BM_Audio_Callback)->Arg(0)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
