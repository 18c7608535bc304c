#pragma once
// Real forward and backward FFTs whose spectrum is laid out in order: DC, Nyquist,
// then the real and imaginary parts of each bin by rising frequency. Zeroing the
// first k floats of that layout therefore removes the lowest bins first (and the
// Nyquist bin with them). Transforms are unscaled: backward(forward(x)) = N x.
#include <kiss_fftr.h>

#include "core/types.h"

struct Real_FFT {
    s64 length = 0;  // floats of real input; even
    kiss_fftr_cfg forward = nullptr;
    kiss_fftr_cfg backward = nullptr;
    kiss_fft_cpx* bins = nullptr;  // length / 2 + 1 complex bins, working space
};

// False for a length that is not a positive even number.
bool real_fft_create(Real_FFT* fft, s64 length);
void real_fft_destroy(Real_FFT* fft);
// `input` and `output` hold `length` floats each and may not overlap.
void real_fft_forward_ordered(const Real_FFT* fft, const f32* input, f32* output);
void real_fft_backward_ordered(const Real_FFT* fft, const f32* input, f32* output);
