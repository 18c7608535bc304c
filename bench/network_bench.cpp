// Network figures: what each client receives while 8 and 49 scripted players walk
// and throw, and the server thread's CPU time per 1000 received inputs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "game/level_tick.h"
#include "net/bot_client.h"
#include "net/network_thread_support.h"
#include "net/opponent_relay.h"
#include "net/server_world.h"
#include "net/transport.h"
#include "network_test_client.h"
#include "platform/clock.h"

namespace {

// Brings up a server in this process on a free local UDP port with the level "testing" loaded,
// connects client_count raw clients to it, and returns only once the server world has taken in all
// of them; the destructor takes this down in reverse order.
struct Server_Fixture {
    Server_Session session;
    Server_World server_world;
    std::vector<std::unique_ptr<Raw_Client>> clients;

    explicit Server_Fixture(int client_count, u32 connections_per_address = 8) {
        launch_settings = Launch_Settings{};
    instance_is_server = true;
        load_level("testing");
        current_tick = 1000;
        transport_initialize();
        session.address = "127.0.0.1";
        session.port = free_udp_port();
        session.connections_per_address = connections_per_address;
        start_server_session(&session);
        while (!session.listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 0; i < client_count; i += 1) {
            clients.push_back(std::make_unique<Raw_Client>());
            clients.back()->start_connect(session.port);
        }
        while (server_world.clients.size() < size_t(client_count)) frame();
    }
    // Runs in the reverse order of construction: the session stops before its world is released
    // and the transport goes last; then the global world and the temporary storage are cleared for
    // the next benchmark.
    ~Server_Fixture() {
        stop_server_session(&session);
        release_server_world(&session, &server_world);
        transport_deinitialize();
        replace_world({});
        reset_temporary_storage();
    }
    // One server frame: each raw client is serviced with a zero timeout so nothing blocks, then
    // the session's events are applied to the world, then pending creations, so new players exist
    // before the next step.
    void frame() {
        for (auto& client : clients) client->service(0);
        apply_server_events(&session, &server_world);
        apply_pending_creations();
    }
};

// A forward-walking input for the given tick, turning by `turn` through the second component of
// delta_view.
Net_Message walking_input(u64 tick, f32 turn) {
    Net_Message m;
    m.type = Net_Message_Type::Player_Input;
    m.player_input.tick = tick;
    m.player_input.input = {tick, Player_Input_Forward, {0, turn}};
    return m;
}

// Scripted players, each with its own socket, against the server in this process,
// in real time: ten seconds to join and settle (and spread over the level), then
// four measured. What each
// receives (ENet's headers included), what the server sends in all, how often each
// client hears of each opponent, and the server's CPU per tick (main thread: the
// tick, the relay and the applied events; and its network thread).
void BM_BotsWalkingAndThrowing(benchmark::State& state) {
    const int bot_count = int(state.range(0));
    for (auto _ : state) {
        // Iterations(1) makes this a single run; the fixture starts with no raw clients, and the
        // bots below connect on their own sockets.
        Server_Fixture fixture(0, u32(bot_count));  // every bot comes from this machine
        std::vector<std::unique_ptr<Bot_Client>> bots;
        for (int i = 0; i < bot_count; i += 1) {
            bots.push_back(std::make_unique<Bot_Client>());
            bots.back()->address = "127.0.0.1";
            bots.back()->port = fixture.session.port;
            bots.back()->seed = u32(i + 1);
            bot_start(bots.back().get());
        }
        // At 15 625 µs per tick (64 a second), settling lasts 10 * TICKS_PER_SECOND ticks and
        // measuring 4 * TICKS_PER_SECOND.
        constexpr u64 SETTLE_TICKS = 10 * TICKS_PER_SECOND, MEASURED_TICKS = 4 * TICKS_PER_SECOND;
        u64 bytes_before = 0, sent_before = 0, network_cpu_before = 0, main_cpu = 0, relay_cpu = 0;
        std::vector<std::unordered_map<u16, u64>> heard_before(bots.size());
        auto next = std::chrono::steady_clock::now();
        for (u64 t = 0; t < SETTLE_TICKS + MEASURED_TICKS; t += 1) {
            // At the settle boundary every running total is snapshotted and the main-thread CPU
            // sums start again, so the reported rates cover only the measured ticks.
            if (t == SETTLE_TICKS) {
                for (size_t i = 0; i < bots.size(); i += 1) {
                    bytes_before += bot_bytes_received(*bots[i]);
                    heard_before[i] = bots[i]->updates_by_opponent;
                }
                sent_before = fixture.session.stats.bytes_sent;
                network_cpu_before = fixture.session.stats.thread_cpu_ns;
                main_cpu = relay_cpu = 0;
            }
            u64 now = clock_now_ns();
            for (auto& bot : bots) bot_service(bot.get(), now);
            // main_cpu covers the frame, the tick and the relay, while relay_cpu covers only the
            // relay, so relay_cpu is a part of main_cpu.
            u64 cpu_start = thread_cpu_nanoseconds();
            fixture.frame();
            level_tick({});
            u64 relay_start = thread_cpu_nanoseconds();
            relay_opponent_states(&fixture.server_world, current_tick);
            u64 cpu_end = thread_cpu_nanoseconds();
            main_cpu += cpu_end - cpu_start;
            relay_cpu += cpu_end - relay_start;
            current_tick += 1;
            next += std::chrono::microseconds(15625);
            // Sleeping until an absolute deadline keeps a steady pace: after a tick that overruns,
            // next is already past, the sleep returns at once and the loop catches up.
            std::this_thread::sleep_until(next);
        }
        f64 seconds = f64(MEASURED_TICKS) / TICKS_PER_SECOND;
        u64 bytes = 0, playing = 0;
        f64 least_rate = 1e9;
        for (size_t i = 0; i < bots.size(); i += 1) {
            bytes += bot_bytes_received(*bots[i]);
            playing += bots[i]->status == Bot_Status::Playing;
            // For each opponent a bot had already heard before the measurement, its updates during
            // the measurement are divided by the seconds, and least_rate keeps the lowest across
            // all bots; it stays at 1e9 when there is none, which is why a single bot reports 0.
            for (const auto& [id, count] : bots[i]->updates_by_opponent) {
                auto before = heard_before[i].find(id);
                if (before == heard_before[i].end()) continue;  // joined while measuring
                least_rate = std::min(least_rate, f64(count - before->second) / seconds);
            }
        }
        u64 incomplete = 0;
        for (auto& bot : bots) incomplete += bot->opponent_states_incomplete;
        state.counters["incomplete_messages"] = f64(incomplete);
        // What the clients receive besides the packed opponents, a second each.
        std::array<u64, 32> kinds{};
        for (auto& bot : bots)
            for (size_t k = 0; k < kinds.size(); k += 1) kinds[k] += bot->messages_by_kind[k];
        // messages_by_kind has no snapshot, so these rates divide by every client-second of the
        // run, settling included: 8 bots over 10 + 4 seconds give 112.
        f64 per_client_second = f64(bot_count) * f64(SETTLE_TICKS + MEASURED_TICKS) / TICKS_PER_SECOND;
        state.counters["own_states_per_s"] = f64(kinds[u8(Net_Message_Type::Player_State)]) / per_client_second;
        state.counters["throws_per_s"] = f64(kinds[u8(Net_Message_Type::Snowball_Thrown)]) / per_client_second;
        state.counters["hits_per_s"] = f64(kinds[u8(Net_Message_Type::Snowball_Hit_Player)]) / per_client_second;
        state.counters["packed_per_s"] = f64(kinds[u8(Net_Message_Type::Opponent_States)]) / per_client_second;
        u64 entries = 0, packed_messages = 0, queued = 0, whole = 0, entry_bytes = 0;
        for (const Server_Client& client : fixture.server_world.clients) {
            entries += client.relay->entries_sent;
            whole += client.relay->whole_entries_sent;
            entry_bytes += client.relay->entry_bytes_sent;
            // The packed messages per client are read as next_sequence - 1, taken modulo 65 536 by
            // the u16 cast.
            packed_messages += u16(client.relay->next_sequence - 1);
            queued += client.record->messages_queued;
        }
        // The max with 1 keeps these ratios finite when nothing was sent.
        state.counters["entries_per_packed_message"] = f64(entries) / f64(std::max<u64>(packed_messages, 1));
        state.counters["bytes_per_entry"] = f64(entry_bytes) / f64(std::max<u64>(entries, 1));
        state.counters["whole_share_of_entries"] = f64(whole) / f64(std::max<u64>(entries, 1));
        state.counters["packed_share_of_messages"] = f64(packed_messages) / f64(std::max<u64>(queued, 1));
        state.counters["playing"] = f64(playing);
        state.counters["down_bytes_per_s_per_client"] = f64(bytes - bytes_before) / seconds / f64(bot_count);
        state.counters["server_up_bytes_per_s"] = f64(fixture.session.stats.bytes_sent - sent_before) / seconds;
        state.counters["least_updates_per_s_of_an_opponent"] = bot_count > 1 ? least_rate : 0;
        state.counters["server_main_us_per_tick"] = f64(main_cpu) / 1000.0 / f64(MEASURED_TICKS);
        state.counters["of_which_relay_us_per_tick"] = f64(relay_cpu) / 1000.0 / f64(MEASURED_TICKS);
        state.counters["server_network_us_per_tick"] = f64(fixture.session.stats.thread_cpu_ns - network_cpu_before) / 1000.0 / f64(MEASURED_TICKS);
        // The bots stop before the fixture's destructor runs at the end of this iteration's scope.
        for (auto& bot : bots) bot_stop(bot.get());
    }
}
BENCHMARK(BM_BotsWalkingAndThrowing)->Arg(8)->Arg(49)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ServerThreadCpuPer1000Inputs(benchmark::State& state) {
    for (auto _ : state) {
        Server_Fixture fixture(4);
        // The snapshots are taken after the connections are made, so the traffic of setting them
        // up is left out.
        u64 cpu_before = fixture.session.stats.thread_cpu_ns, inputs_before = fixture.session.stats.inputs_received;
        constexpr int PER_CLIENT = 5000;
        for (int i = 0; i < PER_CLIENT; i += 1) {
            // Each of the 4 clients sends 5000 inputs whose ticks cycle from current_tick + 2 to
            // current_tick + 51; i = 53, for example, gives current_tick + 5.
            for (auto& client : fixture.clients) client->send(walking_input(current_tick + 2 + u64(i % 50), 1.0f));
            // Every 16 rounds a frame runs and the sender pauses for a moment, so the sends stay
            // within the socket buffers.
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
        // The CPU per input is scaled to 1000 inputs: 20 000 inputs that use 40 ms give 2 ms.
        state.counters["thread_cpu_ms_per_1000_inputs"] = cpu_ms / f64(inputs) * 1000.0;
    }
}
BENCHMARK(BM_ServerThreadCpuPer1000Inputs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The relay's share of a server tick with fifty players walking in circles: every
// client's opponents ranked, packed and acknowledged as a client would.
void BM_RelayTickFiftyPlayers(benchmark::State& state) {
    constexpr u16 PLAYERS = 50;
    std::vector<Opponent_Relay> relays(PLAYERS);
    std::vector<Opponent_Baseline_Map> readers(PLAYERS);
    std::vector<Opponent_Acknowledgement> acks(PLAYERS);
    std::vector<u64> queued(PLAYERS, 0);
    std::vector<Relay_Candidate> candidates(PLAYERS);
    std::vector<Net_Message> messages;
    std::vector<Read_Opponent> read;
    u64 tick = 1000;
    for (auto _ : state) {
        for (u16 i = 0; i < PLAYERS; i += 1) {
            // Each player circles at radius 10 around x = i, its phase offset by i radians and
            // advancing 0.03 radians a tick, with its velocity along the circle.
            f32 angle = f32(tick) * 0.03f + f32(i);
            Net_Message_Player_State s;
            s.position = {10 * std::cos(angle) + f32(i), 0, 10 * std::sin(angle)};
            s.velocity = {-10 * std::sin(angle), 0, 10 * std::cos(angle)};
            s.yaw = f32(tick % 360);
            candidates[i] = {u16(i + 1), pack_opponent(s), s.position};
        }
        f64 server_seconds = 0;
        for (u16 i = 0; i < PLAYERS; i += 1) {
            // queued counts what this client has had queued, its own state plus every relay
            // message, and is passed into the relay.
            queued[i] += 1;  // the own state
            // Only relay_opponents and take_opponent_acknowledgement are timed, and their sum is
            // set as the iteration's time.
            auto start = std::chrono::steady_clock::now();
            relay_opponents(&relays[i], {u16(i + 1), candidates[i].position, {0, 0, 1}}, candidates, tick, DEFAULT_CLIENT_RATE, queued[i],
                            &messages);
            server_seconds += std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
            queued[i] += messages.size();
            // The client's side is not the server's cost.
            for (const Net_Message& m : messages)
                if (read_opponent_states(m.opponent_states, &readers[i], &read) == Opponent_States_Reading::Whole)
                    acknowledge_opponent_states(&acks[i], m.opponent_states.sequence);
            // The acknowledgements are written into an input message and handed back to the relay,
            // which closes the loop each tick.
            Net_Message_Player_Input input;
            write_acknowledgement(acks[i], &input);
            start = std::chrono::steady_clock::now();
            take_opponent_acknowledgement(&relays[i], input);
            server_seconds += std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(server_seconds);
        tick += 1;
    }
}
BENCHMARK(BM_RelayTickFiftyPlayers)->UseManualTime()->Unit(benchmark::kMicrosecond);
