/*
 * Tests the stereo spatializer, single delay lines and the footsteps echo chain, and the ordered
 * layout of the real FFT. The spatializer gains are checked directly for a listener at the origin
 * facing +Z, then through apply_effect, which reads the global listener set just before it. The
 * delay tests drive delay_feed_line buffer by buffer and compare the joined output with the
 * expected impulse train. The high-pass test zeroes the line before each pass, so only the current
 * buffer reaches the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/audio_effects.h"
#include "audio/real_fft.h"

namespace {

// The expected attenuations in the table follow range over squared distance, capped at 1: at 5
// units with range 10 that is 10/25 = 0.4, at 15 with range 5 it is 5/225, and at 1 unit 10/1 is
// capped to 1.
struct Spatial_Case {
    const char* name;
    Vector3 position;
    f32 range;
    f32 left, right, attenuation;
};

TEST(Audio_Spatializer, GainsAroundAListenerFacingPlusZ) {
    // A player facing +Z has its right side at -X.
    const Spatial_Case cases[] = {
        {"one unit to the right", {-1, 0, 0}, 10, 0.25f, 0.75f, 1.0f},
        {"five units to the right", {-5, 0, 0}, 10, 0.25f, 0.75f, 0.4f},
        {"one unit to the left", {1, 0, 0}, 10, 0.75f, 0.25f, 1.0f},
        {"straight ahead", {0, 0, 3}, 10, 0.5f, 0.5f, 1.0f},
        {"at the listener", {0, 0, 0}, 10, 0.5f, 0.5f, 1.0f},
        {"no range", {0, 0, 2}, 0, 0.5f, 0.5f, 0.0f},
        {"footstep at 15 with range 5", {0, 0, 15}, 5, 0.5f, 0.5f, 5.0f / 225.0f},
    };
    for (const Spatial_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listener is at the origin facing +Z in every case, so only the source position and
        // range vary.
        Spatial_Gains gains = spatial_gains({0, 0, 0}, {0, 0, 1}, c.position, c.range);
        EXPECT_FLOAT_EQ(gains.left, c.left);
        EXPECT_FLOAT_EQ(gains.right, c.right);
        EXPECT_FLOAT_EQ(gains.attenuation, c.attenuation);
    }
}

TEST(Audio_Spatializer, ScalesEachSideOfTheBufferByTheListenerAtTheTimeOfTheBuffer) {
    // The forward vector here is not of unit length, yet the gains match the unit-vector case
    // above.
    set_audio_listener({10, 1.6f, 0}, {0, 0, 2});
    // The source is 5 units away on the -X side, so the gains are 0.25 and 0.75 and the
    // attenuation is 10/25 = 0.4.
    Audio_Effect_Spatilize* effect = make_spatializer({5, 1.6f, 0}, 10);  // 5 units to the right
    std::vector<f32> samples(8, 1.0f);
    apply_effect(&effect->head, {s64(samples.size()), samples.data()});
    // The samples are interleaved stereo: even indices are left, odd indices are right.
    for (size_t k = 0; k < samples.size(); k += 2) {
        EXPECT_FLOAT_EQ(samples[k], 0.25f * 0.4f);
        EXPECT_FLOAT_EQ(samples[k + 1], 0.75f * 0.4f);
    }
    // Resets the global listener so later tests start from the origin again.
    set_audio_listener({}, {});
    free_effect_chain(&effect->head);
}

TEST(Audio_Spatializer_Death, OddSampleCountIsABrokenInvariant) {
    Audio_Effect_Spatilize* effect = make_spatializer({}, 1);
    std::vector<f32> samples(3, 1.0f);
    EXPECT_DEATH(apply_effect(&effect->head, {3, samples.data()}), "Expecting stereo input.");
    free_effect_chain(&effect->head);
}

TEST(Audio_Delay, LineLengthsOfTheEchoChainAtCommonRates) {
    const s64 at_48000[6] = {15428, 6136, 12272, 18408, 24544, 30680};
    const s64 at_44100[6] = {14175, 5637, 11274, 16912, 22549, 28187};
    for (s64 i = 0; i < 6; i += 1) {
        EXPECT_EQ(footsteps_delay_length(48000, i), at_48000[i]) << i;
        EXPECT_EQ(footsteps_delay_length(44100, i), at_44100[i]) << i;
    }

    Audio_Effect* chain = build_footsteps_delay_chain(44100);
    s64 count = 0;
    // count advances with each link, so after the loop it equals the chain length.
    for (Audio_Effect* effect = chain; effect; effect = effect->next, count += 1) {
        ASSERT_EQ(effect->type, Audio_Effect_Type::Delay);
        auto* delay = reinterpret_cast<Audio_Effect_Delay*>(effect);
        EXPECT_EQ(delay->delay_buffer.count, at_44100[count]);
        EXPECT_FLOAT_EQ(delay->mix, count == 0 ? 0.13f : 0.03f);
        EXPECT_EQ(delay->cutoff, 12000.0f);
        EXPECT_EQ(delay->delay_read, 0);
        EXPECT_EQ(delay->delay_write, 0);
    }
    EXPECT_EQ(count, 6);
    free_effect_chain(chain);
}

TEST(Audio_Delay, ImpulseEchoesEveryLineLengthAtHalfTheLevelAcrossBuffers) {
    // An odd line length and buffers that do not divide it, so the positions wrap
    // at different places in every buffer.
    constexpr s64 LINE = 37;
    // 16 does not divide 37, so each echo lands at a different offset within its buffer.
    constexpr s64 BUFFER = 16;
    constexpr f32 MIX = 0.5f;
    Audio_Effect_Delay* delay = make_delay(LINE, MIX, 12000);
    std::vector<f32> output;
    for (s64 b = 0; b < 10; b += 1) {
        std::vector<f32> x(BUFFER, 0.0f);
        if (b == 0) x[0] = 1.0f;
        std::vector<f32> wet = x;  // the filter passes the impulse
        delay_feed_line(delay, {BUFFER, x.data()}, {BUFFER, wet.data()});
        output.insert(output.end(), x.begin(), x.end());
    }
    for (s64 i = 0; i < s64(output.size()); i += 1) {
        f32 expected = 0;
        // Sample 0 carries the dry impulse plus its wet copy at mix. Each later multiple of LINE
        // halves the echo: sample 74 expects 0.5 * 0.25 = 0.125.
        if (i == 0) expected = 1.0f + MIX;
        else if (i % LINE == 0) expected = MIX * std::pow(0.5f, f32(i / LINE));
        EXPECT_FLOAT_EQ(output[size_t(i)], expected) << "sample " << i;
    }
    free_effect_chain(&delay->head);
}

TEST(Audio_Delay, ZeroMixLeavesTheInputAsItIsButStillFillsTheLine) {
    Audio_Effect_Delay* delay = make_delay(8, 0.0f, 12000);
    std::vector<f32> x = {1, 2, 3, 4}, wet = {1, 2, 3, 4};
    delay_feed_line(delay, {4, x.data()}, {4, wet.data()});
    EXPECT_EQ(x, (std::vector<f32>{1, 2, 3, 4}));
    // The wet samples are written into the line even when the mix is zero.
    EXPECT_EQ(delay->delay_buffer[2], 3.0f);
    // Read and write both started at 0 and advance together by the buffer length.
    EXPECT_EQ(delay->delay_read, 4);
    EXPECT_EQ(delay->delay_write, 4);
    free_effect_chain(&delay->head);
}

// Fits bin whole periods into n samples. With bin = n/2, the result alternates between +1 and -1.
std::vector<f32> cosine(s64 n, s64 bin) {
    std::vector<f32> x(static_cast<size_t>(n));
    for (s64 i = 0; i < n; i += 1) x[size_t(i)] = std::cos(2.0f * 3.14159265f * f32(bin * i) / f32(n));
    return x;
}

TEST(Audio_Real_FFT, OrderedLayoutHoldsDcNyquistThenBinsByFrequency) {
    constexpr s64 N = 64;
    Real_FFT fft;
    ASSERT_TRUE(real_fft_create(&fft, N));
    std::vector<f32> spectrum(N);

    std::vector<f32> dc(N, 1.0f);
    real_fft_forward_ordered(&fft, dc.data(), spectrum.data());
    // A constant of 1 sums to N in the DC slot at index 0.
    EXPECT_NEAR(spectrum[0], N, 1e-3);
    for (s64 i = 1; i < N; i += 1) EXPECT_NEAR(spectrum[size_t(i)], 0, 1e-3) << i;

    std::vector<f32> nyquist = cosine(N, N / 2);
    real_fft_forward_ordered(&fft, nyquist.data(), spectrum.data());
    // The Nyquist term sits at index 1, not at the end of the array.
    EXPECT_NEAR(spectrum[1], N, 1e-3);
    EXPECT_NEAR(spectrum[0], 0, 1e-3);

    std::vector<f32> bin5 = cosine(N, 5);
    real_fft_forward_ordered(&fft, bin5.data(), spectrum.data());
    // Bin k keeps its real part at index 2k, so a cosine in bin 5 gives N/2 at index 10.
    for (s64 i = 0; i < N; i += 1) EXPECT_NEAR(spectrum[size_t(i)], i == 10 ? N / 2 : 0, 1e-3) << i;

    // Unscaled: backward of forward is N times the input.
    std::vector<f32> back(N);
    real_fft_backward_ordered(&fft, spectrum.data(), back.data());
    for (s64 i = 0; i < N; i += 1) EXPECT_NEAR(back[size_t(i)] / N, bin5[size_t(i)], 1e-4) << i;
    real_fft_destroy(&fft);
}

TEST(Audio_Delay, RandomHighPassRemovesLowBinsAndPassesHighOnes) {
    // With a line longer than the buffer, the output is the input plus the filtered
    // input times mix. The cut is at least 2048/20 floats (bin 51) and at most
    // 2048/3 floats (bin 341), and always takes DC and Nyquist.
    constexpr s64 N = 2048;
    struct Case {
        const char* name;
        std::vector<f32> input;
        bool passes;
    };
    const Case cases[] = {
        {"DC", std::vector<f32>(N, 0.5f), false},
        {"bin 5", cosine(N, 5), false},
        {"Nyquist", cosine(N, N / 2), false},
        {"bin 500", cosine(N, 500), true},
    };
    // The line is 4N long, so no echo from this pass returns within the N-sample buffer. With mix
    // 1, a passing bin comes out at twice the input.
    Audio_Effect_Delay* delay = make_delay(4 * N, 1.0f, 12000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int repeat = 0; repeat < 8; repeat += 1) {  // the cut is drawn anew each time
            // Zeroing the line keeps the previous pass from echoing into this one.
            std::fill(delay->delay_buffer.begin(), delay->delay_buffer.end(), 0.0f);
            std::vector<f32> x = c.input;
            apply_effect(&delay->head, {N, x.data()});
            f32 worst = 0;
            for (s64 i = 0; i < N; i += 1) {
                f32 expected = c.input[size_t(i)] * (c.passes ? 2.0f : 1.0f);
                worst = std::fmax(worst, std::fabs(x[size_t(i)] - expected));
            }
            EXPECT_LT(worst, 1e-3);
        }
    }
    free_effect_chain(&delay->head);
}

}  // namespace
