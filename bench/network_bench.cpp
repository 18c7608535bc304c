// Network figures: what a client receives per second while 8 players move, and
// the server thread's CPU time per 1000 received inputs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "game/level_tick.h"
#include "net/server_world.h"
#include "net/transport.h"
#include "network_test_client.h"

namespace {

struct Server_Fixture {
    Server_Session session;
    Server_World server_world;
    std::vector<std::unique_ptr<Raw_Client>> clients;

    explicit Server_Fixture(int client_count) {
        launch_settings = Launch_Settings{};
    instance_is_server = true;
        load_level("testing");
        current_tick = 1000;
        transport_initialize();
        session.address = "127.0.0.1";
        session.port = free_udp_port();
        start_server_session(&session);
        while (!session.listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 0; i < client_count; i += 1) {
            clients.push_back(std::make_unique<Raw_Client>());
            clients.back()->start_connect(session.port);
        }
        while (server_world.clients.size() < size_t(client_count)) frame();
    }
    ~Server_Fixture() {
        stop_server_session(&session);
        release_server_world(&session, &server_world);
        transport_deinitialize();
        replace_world({});
        reset_temporary_storage();
    }
    void frame() {
        for (auto& client : clients) client->service(0);
        apply_server_events(&session, &server_world);
        apply_pending_creations();
    }
};

Net_Message walking_input(u64 tick, f32 turn) {
    Net_Message m;
    m.type = Net_Message_Type::Player_Input;
    m.player_input.tick = tick;
    m.player_input.input = {tick, Player_Input_Forward, {0, turn}};
    return m;
}

// Two seconds of ticks at 64 a second, every player walking in a circle.
void BM_DownstreamPerClientEightMovingPlayers(benchmark::State& state) {
    for (auto _ : state) {
        Server_Fixture fixture(8);
        for (auto& client : fixture.clients) {
            client->bytes_received = client->payload_bytes_received = 0;
            client->service(0);
        }
        u64 start_bytes = 0, start_payload = 0;
        for (auto& client : fixture.clients) {
            start_bytes += client->bytes_received;
            start_payload += client->payload_bytes_received;
        }
        auto next = std::chrono::steady_clock::now();
        constexpr int TICKS = 128;
        for (int t = 0; t < TICKS; t += 1) {
            for (auto& client : fixture.clients) client->send(walking_input(current_tick + 3, 2.0f));
            fixture.frame();
            level_tick({});
            current_tick += 1;
            next += std::chrono::microseconds(15625);
            std::this_thread::sleep_until(next);
        }
        for (int settle = 0; settle < 20; settle += 1) {
            fixture.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        u64 bytes = 0, payload = 0;
        for (auto& client : fixture.clients) {
            bytes += client->bytes_received;
            payload += client->payload_bytes_received;
        }
        f64 seconds = TICKS / 64.0, per_client = 8;
        state.counters["udp_bytes_per_s_per_client"] = f64(bytes - start_bytes) / seconds / per_client;
        state.counters["message_bytes_per_s_per_client"] = f64(payload - start_payload) / seconds / per_client;
        state.counters["enet_overhead_share"] = 1.0 - f64(payload - start_payload) / f64(bytes - start_bytes);
    }
}
BENCHMARK(BM_DownstreamPerClientEightMovingPlayers)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ServerThreadCpuPer1000Inputs(benchmark::State& state) {
    for (auto _ : state) {
        Server_Fixture fixture(4);
        u64 cpu_before = fixture.session.stats.thread_cpu_ns, inputs_before = fixture.session.stats.inputs_received;
        constexpr int PER_CLIENT = 5000;
        for (int i = 0; i < PER_CLIENT; i += 1) {
            for (auto& client : fixture.clients) client->send(walking_input(current_tick + 2 + u64(i % 50), 1.0f));
            if (i % 16 == 0) {
                fixture.frame();
                std::this_thread::sleep_for(std::chrono::microseconds(500));  // within the socket buffers
            }
        }
        // Until the count stops growing.
        for (u64 seen = ~u64(0); seen != fixture.session.stats.inputs_received;) {
            seen = fixture.session.stats.inputs_received;
            for (int i = 0; i < 50; i += 1) {
                fixture.frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        u64 inputs = fixture.session.stats.inputs_received - inputs_before;
        f64 cpu_ms = f64(fixture.session.stats.thread_cpu_ns - cpu_before) / 1e6;
        state.counters["inputs"] = f64(inputs);
        state.counters["thread_cpu_ms_per_1000_inputs"] = cpu_ms / f64(inputs) * 1000.0;
    }
}
BENCHMARK(BM_ServerThreadCpuPer1000Inputs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
