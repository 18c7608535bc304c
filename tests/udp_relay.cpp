/*
 * Runs the relay on its own thread, which owns the bound socket. Each pass waits up to a
 * millisecond for input, drains every queued datagram, drops some at random, schedules the rest
 * with a delay and sends those whose time has come. The client is whichever non-server address
 * sent last, and server replies go to it. stop_udp_relay sets the flag and joins, and the thread
 * then closes the socket.
 */
#include "udp_relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <random>
#include <vector>

namespace {

struct Pending {
    std::chrono::steady_clock::time_point due;
    sockaddr_in to;
    std::vector<u8> bytes;
};

sockaddr_in loopback(u16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

void relay_loop(Udp_Relay* relay, int fd) {
    // The fixed seed makes the sequence of drops the same on every run.
    std::mt19937 random(12345);
    std::uniform_real_distribution<f64> uniform(0, 1);
    sockaddr_in server = loopback(relay->server_port), client{};
    bool have_client = false;
    std::deque<Pending> pending;
    u8 buffer[65536];
    while (!relay->stop) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1);
        for (;;) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
            if (got < 0) break;
            bool from_server = from.sin_port == server.sin_port && from.sin_addr.s_addr == server.sin_addr.s_addr;
            if (!from_server) {
                client = from;
                have_client = true;
            }
            // Server datagrams that arrive before any client has sent have no destination. They
            // are discarded without counting as dropped.
            if (from_server && !have_client) continue;
            if (uniform(random) < relay->drop_share) {
                relay->dropped += 1;
                continue;
            }
            // No draw without jitter: the losses of a run stay those of the same seed before jitter came.
            f64 delay_ms = f64(relay->delay_ms);
            if (relay->jitter_ms > 0) delay_ms += (uniform(random) * 2 - 1) * f64(relay->jitter_ms);
            // Jitter can push the delay below zero, so it is clamped at zero. With 50 ms delay and
            // 80 ms jitter, a draw near -1 gives about -30 ms, which means the datagram is sent
            // without delay.
            auto due = std::chrono::steady_clock::now() + std::chrono::microseconds(s64(std::max(delay_ms, 0.0) * 1000));
            // Kept in the order they are due: a datagram given less delay goes out first.
            auto at = std::upper_bound(pending.begin(), pending.end(), due, [](auto time, const Pending& p) { return time < p.due; });
            pending.insert(at, {due, from_server ? client : server, std::vector<u8>(buffer, buffer + got)});
        }
        auto now = std::chrono::steady_clock::now();
        while (!pending.empty() && pending.front().due <= now) {
            Pending& next = pending.front();
            ::sendto(fd, next.bytes.data(), next.bytes.size(), 0, reinterpret_cast<sockaddr*>(&next.to), sizeof next.to);
            relay->forwarded += 1;
            pending.pop_front();
        }
    }
    ::close(fd);
}

}  // namespace

bool start_udp_relay(Udp_Relay* relay) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in address = loopback(relay->listen_port);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        ::close(fd);
        return false;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    relay->listen_port = ntohs(address.sin_port);
    // When listen_port was 0, the port written back by getsockname is the one clients must send
    // to.
    relay->thread = std::thread(relay_loop, relay, fd);
    return true;
}

void stop_udp_relay(Udp_Relay* relay) {
    relay->stop = true;
    if (relay->thread.joinable()) relay->thread.join();
}
