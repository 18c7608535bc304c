#include "audio/audio_worker.h"

#include <chrono>
#include <thread>

#include "audio/denormals.h"
#include "core/spsc_ring.h"

namespace {

struct Fill_Job {
    Audio_Source_Fill fill = nullptr;
    void* playback_data = nullptr;
};

struct Retired_Data {
    void* data = nullptr;
    void (*destroy)(void* data) = nullptr;
    u64 last_pass = 0;  // the newest pass that may have taken it
};

struct Audio_Worker {
    std::thread thread;
    Mixer* mixer = nullptr;
    bool running = false;  // main thread only
    std::atomic<bool> stop{false};
    // Bumped by whoever wants a pass; the worker sleeps while it stays unchanged.
    // 32 bits, so waiting and waking are plain futex calls.
    std::atomic<u32> wake{0};
    // Passes that took their list of sources, and passes that finished with it.
    std::atomic<u64> passes_started{0};
    std::atomic<u64> passes_done{0};
    std::atomic<u64> busy_nanoseconds{0};
    Array<Fill_Job> jobs;             // the worker's copy of the sources to fill
    // Retired data goes to the worker, which destroys it after the passes that may
    // hold it, so that the main thread spends no time freeing decoders.
    Spsc_Ring<Retired_Data, 1024> handed;
    Array<Retired_Data> waiting;      // the worker's, until their passes are done
    Array<Retired_Data> retired;      // main thread only: what did not fit in the ring
};

Audio_Worker worker;

void take_jobs(Mixer* mixer, Array<Fill_Job>* jobs) {
    jobs->count = 0;
    std::lock_guard lock(mixer->mutex_sources);
    // Counted under the lock that removes sources: a source removed after this
    // cannot be in the list.
    worker.passes_started.fetch_add(1, std::memory_order_acq_rel);
    for (const Audio_Source& source : mixer->sources)
        if (source.fill) array_add(jobs, Fill_Job{source.fill, source.playback_data});
}

void fill_pass(Mixer* mixer, Array<Fill_Job>* jobs) {
    take_jobs(mixer, jobs);
    for (const Fill_Job& job : *jobs) job.fill(job.playback_data);
    worker.passes_done.fetch_add(1, std::memory_order_acq_rel);
}

// Destroys the entries of `list` that no pass can hold any more; keeps the rest.
void destroy_done(Array<Retired_Data>* list) {
    u64 done = worker.passes_done.load(std::memory_order_acquire);
    s64 kept = 0;
    for (const Retired_Data& r : *list) {
        // Passes run one after the other: once the newest pass that may have
        // listed it is done, nothing fills it any more.
        if (r.last_pass <= done) r.destroy(r.data);
        else (*list)[kept++] = r;
    }
    list->count = kept;
}

void take_handed(Array<Retired_Data>* list) {
    Retired_Data r;
    while (ring_pop(&worker.handed, &r)) array_add(list, r);
}

void worker_loop() {
    flush_denormals_to_zero();
    while (!worker.stop.load(std::memory_order_acquire)) {
        u32 seen = worker.wake.load(std::memory_order_acquire);
        auto start = std::chrono::steady_clock::now();
        take_handed(&worker.waiting);
        fill_pass(worker.mixer, &worker.jobs);
        destroy_done(&worker.waiting);
        auto spent = std::chrono::steady_clock::now() - start;
        worker.busy_nanoseconds.fetch_add(u64(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()),
                                          std::memory_order_relaxed);
        worker.wake.wait(seen, std::memory_order_acquire);
    }
}

}  // namespace

void audio_fill_sources(Mixer* mixer) {
    Array<Fill_Job> jobs{};
    fill_pass(mixer, &jobs);
    array_free(&jobs);
}

void audio_worker_start(Mixer* mixer) {
    if (worker.running) return;
    worker.mixer = mixer;
    ring_touch_free_slots(&worker.handed);  // this thread is the ring's producer
    worker.stop = false;
    worker.running = true;
    worker.thread = std::thread(worker_loop);
}

void audio_worker_stop() {
    if (worker.running) {
        worker.stop.store(true, std::memory_order_release);
        audio_worker_wake();
        worker.thread.join();
        worker.running = false;
        array_free(&worker.jobs);
        take_handed(&worker.waiting);
        for (const Retired_Data& r : worker.waiting) r.destroy(r.data);
        array_free(&worker.waiting);
    }
    for (const Retired_Data& r : worker.retired) r.destroy(r.data);
    array_free(&worker.retired);
}

bool audio_worker_running() { return worker.running; }

void audio_worker_wake() {
    worker.wake.fetch_add(1, std::memory_order_acq_rel);
    worker.wake.notify_one();
}

void audio_worker_retire(void* data, void (*destroy)(void* data)) {
    if (!worker.running) {
        destroy(data);
        return;
    }
    Retired_Data r{data, destroy, worker.passes_started.load(std::memory_order_acquire)};
    if (!ring_push(&worker.handed, r)) array_add(&worker.retired, r);
}

void audio_worker_free_retired() { destroy_done(&worker.retired); }

u64 audio_worker_busy_nanoseconds() { return worker.busy_nanoseconds.load(std::memory_order_relaxed); }
