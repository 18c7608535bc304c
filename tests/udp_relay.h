#pragma once
// A test-only UDP relay between one client and a server on loopback that loses
// and delays datagrams, standing in for a poor network.
#include <atomic>
#include <thread>

#include "core/types.h"

struct Udp_Relay {
    u16 listen_port = 0;  // clients send here
    u16 server_port = 0;
    f64 drop_share = 0.1;
    u32 delay_ms = 50;
    u32 jitter_ms = 0;  // each datagram's delay is off by up to this much either way, so some overtake others
    std::atomic<bool> stop{false};
    std::atomic<u64> forwarded{0}, dropped{0};
    std::thread thread;
};

// Binds the listening port (0: any free one, written back) and starts relaying.
bool start_udp_relay(Udp_Relay* relay);
void stop_udp_relay(Udp_Relay* relay);
