/*
 * Drives a scripted network client over ENet for load and protocol tests. bot_start seeds the
 * bot's random generator and connects; bot_service is then called again and again with the current
 * time: it first drains every received message, which moves the bot from Connecting to Playing or
 * Lost and updates its tick, lead and opponent baselines, and then sends one randomized input for
 * each tick that has come due. bot_stop disconnects and frees the host and can be called more than
 * once.
 */
#include "net/bot_client.h"

#include <enet/enet.h>

#include <algorithm>

#include "core/tick.h"
#include "game/network_state.h"
#include "game/player_names.h"
#include "net/net_wire.h"
#include "net/transport.h"

namespace {

constexpr u64 TICK_NS = 1000000000ull / TICKS_PER_SECOND;

// A new way of walking every one to three seconds, a throw every one to two.
Player_Input next_scripted_input(Bot_Client* bot) {
    if (bot->tick >= bot->next_change_tick) {
        static constexpr u8 WALKS[] = {
            Player_Input_Forward,
            Player_Input_Forward | Player_Input_Left,
            Player_Input_Forward | Player_Input_Right,
            Player_Input_Back,
            Player_Input_Left,
            Player_Input_Right,
            Player_Input_None,
        };
        // Elements are u8, so sizeof gives the count of seven walks; a jump is added one time in
        // eight.
        bot->held_flags = WALKS[random_next(&bot->random) % (sizeof WALKS)];
        if (random_next(&bot->random) % 8 == 0) bot->held_flags |= Player_Input_Jump;
        bot->turn_per_tick = random_uniform(&bot->random, -2, 2);
        // The next change comes 1 s plus 0 to 2 s less one tick later, counted in ticks.
        bot->next_change_tick = bot->tick + TICKS_PER_SECOND + random_next(&bot->random) % (2 * TICKS_PER_SECOND);
    }
    // The turn goes into the first component of the view change and the second stays 0, so the bot
    // turns at a steady rate until the next change.
    Player_Input input{bot->tick, bot->held_flags, {bot->turn_per_tick, 0}};
    if (bot->tick >= bot->next_throw_tick) {
        input.flags |= Player_Input_Throw;
        bot->next_throw_tick = bot->tick + TICKS_PER_SECOND + random_next(&bot->random) % TICKS_PER_SECOND;
    }
    return input;
}

void send_input(Bot_Client* bot) {
    Player_Input input = next_scripted_input(bot);
    Net_Message message;
    message.type = Net_Message_Type::Player_Input;
    message.player_input.tick = bot->tick;
    message.player_input.input = input;
    // Each message also carries up to EARLIER_INPUT_COUNT preceding inputs, newest first, together
    // with what the bot has acknowledged.
    write_acknowledgement(bot->acknowledgement, &message.player_input);
    message.player_input.earlier_count = bot->earlier_count;
    for (u32 i = 0; i < bot->earlier_count; i += 1) {
        message.player_input.earlier_flags[i] = bot->earlier[i].flags;
        message.player_input.earlier_delta_view[i] = bot->earlier[i].delta_view;
    }
    if (send_net_message(bot->peer, message)) bot->inputs_sent += 1;
    // The history shifts even when the send fails, so this input goes out as earlier[0] with the
    // next tick's message and the oldest one drops off.
    for (u32 i = EARLIER_INPUT_COUNT - 1; i > 0; i -= 1) bot->earlier[i] = bot->earlier[i - 1];
    bot->earlier[0] = input;
    if (bot->earlier_count < EARLIER_INPUT_COUNT) bot->earlier_count += 1;
}

void take_message(Bot_Client* bot, const Net_Message& message, u64 now_ns) {
    bot->messages_received += 1;
    // Message types past the end of the counter array are counted in its last slot.
    bot->messages_by_kind[std::min<size_t>(u8(message.type), bot->messages_by_kind.size() - 1)] += 1;
    if (bot->status == Bot_Status::Playing) {
        // The server's correction of the lead, made as a game makes it.
        s64 moved = follow_tick_adjustment(message.adjust_tick, &bot->lead);
        // A positive adjustment of the lead brings the next send forward by that many ticks, and a
        // negative one delays it.
        bot->next_tick_ns = u64(s64(bot->next_tick_ns) - moved * s64(TICK_NS));
    }
    if (message.type == Net_Message_Type::Game_Connect && bot->status == Bot_Status::Connecting) {
        if (message.game_connect.protocol_version != NET_PROTOCOL_VERSION) {
            bot->status = Bot_Status::Lost;
            bot->disconnect_reason = u32(Disconnect_Reason::Other_Version);
            return;
        }
        bot->status = Bot_Status::Playing;
        bot->player_id = message.game_connect.player_id;
        // The bot runs `lead` ticks ahead of the server, its clock starts now, and the first walk
        // change and the first throw fall on its first tick.
        bot->tick = message.game_connect.server_tick + u64(bot->lead);
        bot->next_tick_ns = now_ns;
        bot->next_change_tick = bot->next_throw_tick = bot->tick;
        if (!bot->name.empty()) send_net_message(bot->peer, player_name_message(0, bot->name));
    } else if (message.type == Net_Message_Type::Opponent_States) {
        Opponent_States_Reading reading = read_opponent_states(message.opponent_states, &bot->opponent_baselines, &bot->read_opponents);
        for (const Read_Opponent& read : bot->read_opponents) bot->updates_by_opponent[read.player_id] += 1;
        // Only messages that were read whole are acknowledged; the others are only counted.
        if (reading == Opponent_States_Reading::Whole) acknowledge_opponent_states(&bot->acknowledgement, message.opponent_states.sequence);
        else bot->opponent_states_incomplete += 1;
    } else if (message.type == Net_Message_Type::Opponent_Leave) {
        bot->opponent_baselines.erase(message.opponent_leave.player_id);
        bot->updates_by_opponent.erase(message.opponent_leave.player_id);
    } else if (message.type == Net_Message_Type::Player_State && bot->status == Bot_Status::Playing) {
        u64 server_tick = message.player_state.tick;
        // With server tick 1000, lead 3 and limit L, the bot's tick is reset to 1003 when it is
        // above 1003 + L or below 1000 − L.
        bool out_of_reach = bot->tick > server_tick + INPUT_TICKS_AHEAD_LIMIT + u64(bot->lead) || bot->tick + INPUT_TICKS_AHEAD_LIMIT < server_tick;
        if (out_of_reach) bot->tick = server_tick + u64(bot->lead);
    }
}

}  // namespace

bool bot_start(Bot_Client* bot) {
    random_seed(&bot->random, bot->seed);
    bot->host = enet_host_create(nullptr, 1, NET_CHANNEL_COUNT, 0, 0);
    if (!bot->host) return false;
    limit_host_to_game_traffic(bot->host);
    ENetAddress address{};
    // The address is tried as a dotted IPv4 address first and resolved as a host name only if that
    // fails.
    if (!parse_ipv4_address(bot->address, &address.host) && enet_address_set_host(&address, bot->address.c_str()) != 0) return false;
    address.port = bot->port;
    bot->peer = enet_host_connect(bot->host, &address, NET_CHANNEL_COUNT, NET_PROTOCOL_VERSION);
    bot->status = Bot_Status::Connecting;
    return bot->peer != nullptr;
}

void bot_service(Bot_Client* bot, u64 now_ns) {
    if (!bot->host) return;
    ENetEvent event;
    // A timeout of 0 keeps each call from blocking, and the loop stops draining once the bot is
    // lost.
    while (bot->status != Bot_Status::Lost && enet_host_service(bot->host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            Net_Message message;
            if (read_net_message({event.packet->data, event.packet->dataLength}, &message)) take_message(bot, message, now_ns);
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            bot->status = Bot_Status::Lost;
            bot->disconnect_reason = event.data;
            bot->peer = nullptr;  // ENet has reset it
        }
    }
    if (bot->status != Bot_Status::Playing) return;
    // After a stall the clock moves over the lost time instead of sending its backlog.
    if (now_ns > bot->next_tick_ns + INPUT_TICKS_AHEAD_LIMIT * TICK_NS) {
        // The whole ticks missed are skipped. If now is 10.4 ticks past next_tick_ns, 10 are
        // skipped and 0.4 of a tick is left, so the loop below sends exactly one input.
        u64 skipped = (now_ns - bot->next_tick_ns) / TICK_NS;
        bot->tick += skipped;
        bot->next_tick_ns += skipped * TICK_NS;
    }
    bool sent = false;
    // Sends one input for each whole tick that has passed, which catches up on small delays.
    while (now_ns >= bot->next_tick_ns) {
        send_input(bot);
        bot->tick += 1;
        bot->next_tick_ns += TICK_NS;
        sent = true;
    }
    // One flush sends the whole batch of inputs at once.
    if (sent) enet_host_flush(bot->host);
}

void bot_stop(Bot_Client* bot) {
    // Nulling the peer and host afterwards makes a second call do nothing.
    if (bot->peer) enet_peer_disconnect_now(bot->peer, 0);
    bot->peer = nullptr;
    if (bot->host) enet_host_destroy(bot->host);
    bot->host = nullptr;
}

// Gives 0 once bot_stop has freed the host.
u64 bot_bytes_received(const Bot_Client& bot) { return bot.host ? bot.host->totalReceivedData : 0; }
