#pragma once
// Echoes and filters fade towards zero through denormal numbers, which many
// processors work on a hundred times slower; the audio threads treat them as zero.
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// Sets the calling thread's floating-point mode: denormal results and inputs are
// zero. Cheap enough to call at the start of every device callback.
inline void flush_denormals_to_zero() {
#if defined(__SSE__) || defined(__x86_64__)
    constexpr unsigned FLUSH_TO_ZERO = 0x8000, DENORMALS_ARE_ZERO = 0x0040;
    _mm_setcsr(_mm_getcsr() | FLUSH_TO_ZERO | DENORMALS_ARE_ZERO);
#endif
}
