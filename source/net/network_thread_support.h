#pragma once
// Pieces both network threads share.
#include <ctime>
#include <mutex>

#include "core/types.h"

// How long a network thread waits in ENet for something to happen. Short, so that
// messages the main thread queued leave within a few milliseconds and a stop
// request is seen at once.
constexpr u32 NETWORK_SERVICE_WAIT_MS = 2;

inline bool stop_was_requested(std::mutex& network_lock, const bool& network_stop_requested) {
    std::lock_guard<std::mutex> guard(network_lock);
    return network_stop_requested;
}

// Sets the session's stop request under its lock, waits for its thread, clears the request.
template <typename Session>
void stop_network_thread(Session* session) {
    {
        std::lock_guard<std::mutex> guard(session->network_lock);
        session->network_stop_requested = true;
    }
    if (session->thread.joinable()) session->thread.join();
    std::lock_guard<std::mutex> guard(session->network_lock);
    session->network_stop_requested = false;
}

inline u64 thread_cpu_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return u64(now.tv_sec) * 1000000000ull + u64(now.tv_nsec);
}
