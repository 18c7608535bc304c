#pragma once
// Records handed from a network thread to the main thread: the network thread
// appends, the main thread takes everything at one fixed point of the frame.
#include <mutex>
#include <vector>

template <typename T>
struct Handoff_Queue {
    std::mutex mutex;
    std::vector<T> items;  // under mutex

    void push(T item) {
        std::lock_guard<std::mutex> guard(mutex);
        items.push_back(std::move(item));
    }
    // Everything queued so far, oldest first.
    std::vector<T> take_all() {
        std::vector<T> taken;
        std::lock_guard<std::mutex> guard(mutex);
        taken.swap(items);
        return taken;
    }
};
