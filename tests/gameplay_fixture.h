#pragma once
// Players and snowballs on the brushes of the shipped level "testing", created
// directly as the network threads will create them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "entity/world.h"
#include "game/player.h"
#include "game/snowball.h"
#include "test_support.h"

struct Gameplay_Test : testing::Test {
    std::vector<std::unique_ptr<Player_Network_State_Server>> records;

    void SetUp() override {
        launch_settings = Launch_Settings{};
    instance_is_server = true;  // the server role
        ASSERT_TRUE(load_level("testing"));
        current_tick = 1000;
        player_game = Player_Game_State{};
        forget_snowball_ids();
    }
    void TearDown() override {
        replace_world({});
        forget_snowball_ids();
        reset_temporary_storage();
        launch_settings = Launch_Settings{};
    instance_is_server = true;
    }

    // A connected client's player standing at `position`.
    Entity_Reference<Player_1st_Person> add_player(u16 id, Vector3 position) {
        records.push_back(std::make_unique<Player_Network_State_Server>());
        Player_Network_State_Server* record = records.back().get();
        record->player_id = id;
        record->peer = reinterpret_cast<_ENetPeer*>(record);  // stands in for a connection
        auto player = create_player_1st_person(position, record);
        apply_pending_creations();
        return player;
    }
    Player_1st_Person* player(Entity_Reference<Player_1st_Person> reference) { return get_entity(reference); }
    Transform* body(Entity_Reference<Player_1st_Person> reference) { return get_entity(get_entity(reference)->transform); }
};

inline Player_Input input_of(u8 flags, Vector2 delta_view = {}) {
    Player_Input input;
    input.flags = flags;
    input.delta_view = delta_view;
    return input;
}
