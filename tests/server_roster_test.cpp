// The server's names and scores: clients connected through the server's event
// queue, as the network thread hands them over, on the shipped level; what each
// client is sent is read from its record's queue.
#include <algorithm>

#include "gameplay_fixture.h"
#include "game/level_tick.h"
#include "game/player_names.h"
#include "net/server_roster.h"
#include "net/server_world.h"

namespace {

struct Server_Roster : Gameplay_Test {
    Server_Session session;
    Server_World server_world;
    u16 next_id = 1;

    void TearDown() override {
        release_server_world(&session, &server_world);
        Gameplay_Test::TearDown();
    }
    Player_Network_State_Server* connect() {
        auto* record = new Player_Network_State_Server;
        record->player_id = next_id++;
        record->peer = reinterpret_cast<_ENetPeer*>(record);  // stands in for a connection
        session.events.push({Server_Event_Kind::Connected, record, {}});
        apply_server_events(&session, &server_world);
        apply_pending_creations();
        return record;
    }
    void wish(Player_Network_State_Server* record, std::string_view name) {
        session.events.push({Server_Event_Kind::Name, record, player_name_message(0, name)});
        apply_server_events(&session, &server_world);
    }
    // "id name" for each Player_Name sent, "id scored/taken" for each Player_Score,
    // "refused N" for a refusal; the queue is emptied.
    static std::vector<std::string> sent(Player_Network_State_Server* record) {
        std::vector<std::string> result;
        for (const Net_Message& m : take_output_messages(record)) {
            if (m.type == Net_Message_Type::Player_Name)
                result.push_back(format("% %", m.player_name.player_id, player_name_of(m.player_name)));
            else if (m.type == Net_Message_Type::Player_Score)
                result.push_back(format("% %/%", m.player_score.player_id, m.player_score.hits_scored, m.player_score.hits_taken));
            else if (m.type == Net_Message_Type::Player_Name_Refused)
                result.push_back(format("refused %", u32(m.player_name_refused.reason)));
        }
        return result;
    }
    Transform* body_of(Player_Network_State_Server* record) {
        for (const Server_Client& client : server_world.clients)
            if (client.record.get() == record) return get_entity(get_entity(client.player)->transform);
        return nullptr;
    }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(Server_Roster, NamesAreTakenMadeUniqueOrRefusedAndEveryClientHearsThem) {
    Player_Network_State_Server* a = connect();
    Player_Network_State_Server* b = connect();
    // Each newcomer learns the others, and everyone learns the newcomer.
    EXPECT_EQ(sent(a), (Lines{"1 Player 1", "1 0/0", "2 Player 2", "2 0/0"}));
    EXPECT_EQ(sent(b), (Lines{"1 Player 1", "1 0/0", "2 Player 2", "2 0/0"}));

    wish(a, "Red");
    wish(b, " Red ");
    EXPECT_EQ(sent(a), (Lines{"1 Red", "2 Red (2)"}));
    EXPECT_EQ(sent(b), (Lines{"1 Red", "2 Red (2)"}));
    // Asking for the name it has, or for one a client may not have, tells only that client.
    wish(b, "Red (2)");
    wish(b, std::string(30, 'x'));
    wish(b, "   ");
    EXPECT_EQ(sent(a), Lines{});
    EXPECT_EQ(sent(b), (Lines{"refused 2", "refused 1"}));
    wish(b, "B\x01lue\xff");
    EXPECT_EQ(sent(a), (Lines{"2 B?lue?"}));

    // A third player under a name taken by a player's wish gets the next free one.
    wish(a, "Player 3");
    sent(a);
    Player_Network_State_Server* c = connect();
    EXPECT_EQ(sent(c), (Lines{"1 Player 3", "1 0/0", "2 B?lue?", "2 0/0", "3 Player 3 (2)", "3 0/0"}));
}

TEST_F(Server_Roster, HitsAreCountedLoggedAndSentToEveryClient) {
    Log_Recorder log;
    Player_Network_State_Server* red = connect();
    Player_Network_State_Server* blue = connect();
    wish(red, "Red");
    wish(blue, "Blue");
    sent(red);
    sent(blue);
    // Red's snowball flies into Blue, and one of Blue's through Blue itself.
    Vector3 at = body_of(blue)->position;
    body_of(red)->position = at + Vector3{0, 0, 5};  // out of the way
    create_snow_ball(red->player_id, 0, at + Vector3{-2, 1, 0}, {25, 0, 0});
    create_snow_ball(blue->player_id, 0, at + Vector3{-2, 1, 0}, {25, 0, 0});
    apply_pending_creations();
    for (int tick = 0; tick < 10; tick += 1) {
        level_tick({});
        apply_pending_creations();
        current_tick += 1;
    }
    apply_server_events(&session, &server_world);
    EXPECT_TRUE(log.contains("Red hit Blue (Red: 1 hits)")) << log.all();
    EXPECT_FALSE(log.contains("Blue hit Blue")) << log.all();
    for (Player_Network_State_Server* record : {red, blue}) {
        // One message a hit, with the two counts it changed, and no score messages.
        Lines hits;
        for (const Net_Message& m : take_output_messages(record)) {
            const Net_Message_Snowball_Hit_Player& hit = m.snowball_hit_player;
            if (m.type == Net_Message_Type::Snowball_Hit_Player)
                hits.push_back(format("% scored %, % taken %", hit.throw_player_id, hit.thrower_hits_scored, hit.hit_player_id, hit.hit_hits_taken));
            EXPECT_NE(m.type, Net_Message_Type::Player_Score);
        }
        EXPECT_EQ(hits, (Lines{"1 scored 1, 2 taken 1"}));
    }
}
