/*
 * Keeps two kiss_fftr plans and a bin buffer for one even length, and converts between kiss's
 * length/2 + 1 complex bins and the packed ordered layout of length floats. The transforms write
 * into the shared bins, so one Real_FFT serves one call at a time.
 */
#include "audio/real_fft.h"

#include <cstdlib>

bool real_fft_create(Real_FFT* fft, s64 length) {
    *fft = {};
    // kiss_fftr needs an even length; on failure the record stays zeroed.
    if (length <= 0 || length % 2 != 0) return false;
    fft->forward = kiss_fftr_alloc(int(length), 0, nullptr, nullptr);
    fft->backward = kiss_fftr_alloc(int(length), 1, nullptr, nullptr);
    fft->bins = static_cast<kiss_fft_cpx*>(std::calloc(size_t(length / 2 + 1), sizeof(kiss_fft_cpx)));
    if (!fft->forward || !fft->backward || !fft->bins) {
        // Frees whatever was made; members still null from the reset are passed too.
        real_fft_destroy(fft);
        return false;
    }
    fft->length = length;
    return true;
}

void real_fft_destroy(Real_FFT* fft) {
    kiss_fftr_free(fft->forward);
    kiss_fftr_free(fft->backward);
    std::free(fft->bins);
    *fft = {};
}

void real_fft_forward_ordered(const Real_FFT* fft, const f32* input, f32* output) {
    s64 half = fft->length / 2;
    kiss_fftr(fft->forward, input, fft->bins);
    // Real input makes DC and Nyquist purely real, so they share the first pair: for length 8 the
    // output is X0.r, X4.r, X1.r, X1.i, X2.r, X2.i, X3.r, X3.i.
    output[0] = fft->bins[0].r;
    output[1] = fft->bins[half].r;
    for (s64 k = 1; k < half; k += 1) {
        output[2 * k] = fft->bins[k].r;
        output[2 * k + 1] = fft->bins[k].i;
    }
}

void real_fft_backward_ordered(const Real_FFT* fft, const f32* input, f32* output) {
    s64 half = fft->length / 2;
    // Restores the zero imaginary parts the packed layout drops.
    fft->bins[0] = {input[0], 0};
    fft->bins[half] = {input[1], 0};
    for (s64 k = 1; k < half; k += 1) fft->bins[k] = {input[2 * k], input[2 * k + 1]};
    kiss_fftri(fft->backward, fft->bins, output);
}
