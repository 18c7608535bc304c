/*
 * Serves brush meshes to local tools from a background thread. service_loop accepts one connection
 * at a time and calls request_snapshot, which sets `requested` under the mutex and waits. The main
 * thread's serve_brush_snapshot_requests sees the flag, builds the message from the world and
 * marks it ready, and the service thread then sends it and closes the connection. The service
 * thread never touches the world itself; the two threads share only the fields under `lock` and
 * the atomics.
 */
#include "editor/brush_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "entity/world.h"

namespace {

struct Brush_Service {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> listener{-1};  // -1 while the port is taken
    // The hand-over of one snapshot from the main thread to the service thread.
    std::mutex lock;
    std::condition_variable changed;
    // Set by the service thread when a tool waits, and cleared by the main thread when it hands
    // over the message.
    bool requested = false;
    bool ready = false;
    std::string message;
};

// Never destroyed: the thread runs until the process ends, and a joinable thread
// must not meet its destructor on the way out.
Brush_Service& service = *new Brush_Service;

template <typename T>
void put(std::string* out, T value) {
    // Appends raw bytes in the host's order, so the snapshot is little-endian only on a
    // little-endian host.
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool send_all(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE. An
        // error or a zero-length send gives up.
        ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Waits for the main thread's snapshot; false when the service is stopping.
bool request_snapshot(std::string* message) {
    std::unique_lock<std::mutex> guard(service.lock);
    service.requested = true;
    service.ready = false;
    while (!service.ready) {
        if (service.stop) return false;
        // The 50 ms timeout rechecks stop even when no notification comes.
        service.changed.wait_for(guard, std::chrono::milliseconds(50));
    }
    *message = std::move(service.message);
    service.ready = false;
    return true;
}

// A listening socket on the loopback address, or -1 when the port is taken.
int open_listener(u16 port) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only tools on this machine are served: the level's geometry stays off the network.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 3) != 0) {
        ::close(listener);
        return -1;
    }
    log_message("Brush geometry service: listening on port %", port);
    return listener;
}

// A port held by another instance is tried again until it comes free.
void service_loop(u16 port) {
    while (!service.stop) {
        if (service.listener < 0) {
            service.listener = open_listener(port);
            // Retries twice a second until the port is free or stop is set.
            if (service.listener < 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }
        pollfd waiting{service.listener, POLLIN, 0};
        // The 100 ms poll timeout lets the loop see stop even when no connection arrives.
        if (::poll(&waiting, 1, 100) <= 0) continue;
        int connection = ::accept(service.listener, nullptr, nullptr);
        if (connection < 0) continue;
        std::string message;
        // A failed send is dropped, and the connection is closed either way.
        if (request_snapshot(&message)) send_all(connection, message);
        ::close(connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

std::string build_brush_snapshot_message() {
    std::string out;
    std::vector<const Brush_Entity*> brushes;
    for (const Slot& slot : world.slots)
        if (slot.occupied && slot.data.type == &TYPE_Brush_Entity) brushes.push_back(&slot.data.data.brush);
    put<s64>(&out, s64(brushes.size()));
    for (const Brush_Entity* entity : brushes) {
        const Brush_Cache& cache = entity->brush.cache;
        const Transform* transform = get_entity(entity->transform);
        // A brush whose transform is gone is sent with a default Transform.
        Transform placement = transform ? *transform : Transform{};
        // Sends the temporary buffers as last rebuilt. Nothing is rebuilt here, so a dirty brush
        // goes out with its previous mesh.
        put<s64>(&out, cache.temp_vertex_buffer.count);
        put<s64>(&out, cache.temp_index_buffer.count);
        put(&out, placement.position);
        put(&out, placement.rotation);
        out.append(reinterpret_cast<const char*>(cache.temp_vertex_buffer.data), size_t(cache.temp_vertex_buffer.count) * sizeof(Vertex));
        out.append(reinterpret_cast<const char*>(cache.temp_index_buffer.data), size_t(cache.temp_index_buffer.count) * sizeof(u32));
    }
    return out;
}

bool start_brush_geometry_service(u16 port) {
    // If the service is already running, this only reports whether it is listening now.
    if (service.thread.joinable()) return service.listener >= 0;
    service.stop = false;
    // The first attempt happens here so the caller learns at once whether the port was free.
    service.listener = open_listener(port);
    if (service.listener < 0)
        log_message("Brush geometry service: port % on the loopback address is in use; trying again until it is free.", port);
    service.thread = std::thread(service_loop, port);
    return service.listener >= 0;
}

void stop_brush_geometry_service() {
    if (!service.thread.joinable()) return;
    service.stop = true;
    service.changed.notify_all();
    // The thread is joined before the listener is closed, so it cannot poll or accept on a closed
    // descriptor.
    service.thread.join();
    if (service.listener >= 0) ::close(service.listener);
    service.listener = -1;
}

void serve_brush_snapshot_requests() {
    std::lock_guard<std::mutex> guard(service.lock);
    // Without a waiting tool no snapshot is built, so a frame costs only the lock.
    if (!service.requested) return;
    service.message = build_brush_snapshot_message();
    service.requested = false;
    service.ready = true;
    service.changed.notify_all();
}
