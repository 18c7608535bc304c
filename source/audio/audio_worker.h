#pragma once
// The audio worker: a thread that makes the samples of playing sources ahead of
// the device (decoding, resampling) into each source's own buffer, so the device
// callback only mixes. It wakes after every device buffer and whenever a source
// is added.
#include <atomic>

#include "audio/mixer.h"

// Starts the worker for `mixer`'s sources; main thread. Nothing happens when it
// runs already.
void audio_worker_start(Mixer* mixer);
// Stops and joins the worker, then frees everything retired to it; main thread.
void audio_worker_stop();
bool audio_worker_running();

// Asks for a pass soon. Never blocks and never allocates: the device callback
// calls it after every buffer.
void audio_worker_wake();

// One pass over `mixer`'s sources on the calling thread: every source with a fill
// procedure is filled. The worker runs this in a loop; tests and tools call it
// themselves while no worker runs.
void audio_fill_sources(Mixer* mixer);

// Hands playback data that has left the mixer to `destroy` once no pass of the
// worker can still be filling it: at once when no worker runs, else on the worker
// after that pass (or, should its ring be full, at a later
// audio_worker_free_retired). Main thread; never waits.
void audio_worker_retire(void* data, void (*destroy)(void* data));
// Destroys the retired data kept on the main thread that no pass can hold any
// more; main thread, once a frame (through release_finished_audio_sources).
void audio_worker_free_retired();

// Time the worker has spent filling, for measurements.
u64 audio_worker_busy_nanoseconds();
