// One server tick of the shipped level with many players and snowballs, and one
// client reconciliation replay.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "game/level_tick.h"
#include "game/player.h"
#include "game/snowball.h"

namespace {

struct Flight {
    Entity_Reference<Snow_Ball> snowball;
    Vector3 position, velocity;
};

// "testing" loaded on a server with 50 players on a grid over its floor, each with a
// network record that runs on `standing_input` until an input of its own comes.
std::vector<std::unique_ptr<Player_Network_State_Server>> server_with_50_players(const Player_Input& standing_input) {
    launch_settings = Launch_Settings{};
    instance_is_server = true;
    replace_world({});
    load_level("testing");
    std::vector<std::unique_ptr<Player_Network_State_Server>> records;
    for (int i = 0; i < 50; i += 1) {
        records.push_back(std::make_unique<Player_Network_State_Server>());
        Player_Network_State_Server* record = records.back().get();
        record->player_id = u16(i + 1);
        record->peer = reinterpret_cast<_ENetPeer*>(record);
        record->last_player_input = standing_input;
        create_player_1st_person({f32(i % 10) * 3 - 14, 0.1f, f32(i / 10) * 6 - 13}, record);
    }
    return records;
}

// 50 players walking in circles over the floor of "testing" and 200 snowballs
// crossing above their heads; every tick's messages are queued for 50 clients.
void BM_Server_Tick_50_Players_200_Snowballs(benchmark::State& state) {
    Player_Input walking;
    walking.flags = Player_Input_Forward;
    walking.delta_view = {0, 3};
    std::vector<std::unique_ptr<Player_Network_State_Server>> records = server_with_50_players(walking);
    std::vector<Flight> flights;
    for (int i = 0; i < 200; i += 1) {
        Vector3 position{-18 + f32(i % 20) * 0.5f, 4 + f32(i / 20) * 0.2f, -18 + f32(i % 7)};
        Vector3 velocity{f32(i % 5) - 2, 2, 12};
        flights.push_back({create_snow_ball(u16(i % 50 + 1), u16(i), position, velocity), position, velocity});
    }
    apply_pending_creations();
    current_tick = 1000;
    for (auto _ : state) {
        level_tick({});
        state.PauseTiming();
        current_tick += 1;
        for (auto& record : records) take_output_messages(record.get());
        for (const Flight& flight : flights) {  // the same 200 in flight every tick
            Snow_Ball* snowball = get_entity(flight.snowball);
            get_entity(snowball->transform)->position = flight.position;
            snowball->velocity = flight.velocity;
        }
        reset_temporary_storage();
        state.ResumeTiming();
    }
    replace_world({});
    forget_snowball_ids();
}

// The replay of a server state 21 ticks old through the recorded inputs.
void BM_Reconcile_21_Ticks(benchmark::State& state) {
    launch_settings = Launch_Settings{};
    instance_is_server = true;
    instance_is_server = false;
    replace_world({});
    load_level("testing");
    Player_Network_State_Client record;
    auto reference = create_player_1st_person({-15, 0.1f, -15}, &record);
    apply_pending_creations();
    Player_1st_Person* player = get_entity(reference);
    Transform* transform = get_entity(player->transform);
    current_tick = 1000;
    Net_Message_Player_State from;
    from.tick = current_tick;
    from.position = transform->position;
    from.direction = player->direction;
    Player_Input walk;
    walk.flags = Player_Input_Forward;
    for (int i = 0; i < 21; i += 1) {
        current_tick += 1;
        walk.tick = current_tick;
        simulate_player_1st_person(player, transform, walk);
        record.input_history.push_back({current_tick, walk});
    }
    for (auto _ : state) {
        record.state_buffer.push_back(from);
        reconcile_player_1st_person(player, transform);
        reset_temporary_storage();
    }
    replace_world({});
    launch_settings = Launch_Settings{};
    instance_is_server = true;
}

// 50 players on the server, each pressing throw every tick (so throwing at the
// fastest rate, four a second) while turning, for state.range(0) minutes of play;
// then the tick itself as play goes on. The counters give the world's slots and
// the snowballs in flight at the end.
void BM_Server_Tick_After_Long_Play(benchmark::State& state) {
    std::vector<std::unique_ptr<Player_Network_State_Server>> records = server_with_50_players({});
    apply_pending_creations();
    current_tick = 1000;
    auto tick = [&] {
        for (auto& record : records) {
            Player_Input press;
            press.tick = current_tick;
            press.flags = Player_Input_Throw;
            press.delta_view = {(current_tick / 64) % 2 ? -2.0f : 2.0f, 7};
            record->input_buffer.push_back(press);
        }
        level_tick({});
        apply_pending_creations();
        current_tick += 1;
        for (auto& record : records) take_output_messages(record.get());
        reset_temporary_storage();
    };
    for (s64 i = 0; i < state.range(0) * 60 * 64; i += 1) tick();
    for (auto _ : state) tick();
    state.counters["world_slots"] = f64(world.slots.size());
    state.counters["snowballs"] = f64(entities_of_type<Snow_Ball>().size());
    replace_world({});
    forget_snowball_ids();
}

}  // namespace

BENCHMARK(BM_Server_Tick_After_Long_Play)->Arg(0)->Arg(10)->Arg(30)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Server_Tick_50_Players_200_Snowballs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reconcile_21_Ticks)->Unit(benchmark::kMicrosecond);
