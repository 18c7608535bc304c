#pragma once
// What the server tells each client of the other players, within a budget of bytes
// a second for that client: every tick the opponents are ranked by how long the
// client has not heard of them, weighted up when near and in view, and packed
// several to a message as the changes against the newest state the client
// acknowledged. Each opponent goes at least every OPPONENT_STALE_TICKS whatever the
// budget (at fifty players that floor is about a third of the default); the budget
// decides how much more often the near and visible ones go.
#include <array>
#include <unordered_map>
#include <vector>

#include "core/tick.h"
#include "net/opponent_packing.h"

constexpr u32 DEFAULT_CLIENT_RATE = 32000;  // bytes a second to one client
constexpr u32 CLIENT_RATE_MIN = 4000;
constexpr u32 CLIENT_RATE_MAX = 10000000;
// An opponent not sent for this many ticks goes before every other, and past the
// budget: ten times a second.
constexpr u64 OPPONENT_STALE_TICKS = TICKS_PER_SECOND / 10;
// What a message costs on the wire: its 128 bytes and ENet's command header; and
// what a tick costs besides: the datagram's header and a share of ENet's pings and
// acknowledgements.
constexpr u32 WIRE_BYTES_PER_MESSAGE = 136;
constexpr u32 WIRE_BYTES_PER_TICK = 12;
// Sent messages remembered for their acknowledgements: as far back as one reaches.
constexpr size_t SENT_OPPONENT_STATES_KEPT = 33;

struct Relayed_Opponent {
    bool sent_any = false;
    u64 last_sent_tick = 0;
    Packed_Opponent last_sent;
    bool has_baseline = false;  // an acknowledged state the client still holds
    u16 baseline_sequence = 0;
    Packed_Opponent baseline;
    // The sequences of the last sends of this opponent: the client holds these states.
    std::array<u16, OPPONENT_BASELINE_DEPTH> recent_sequences{};
    u8 recent_count = 0, recent_next = 0;
};

struct Sent_Opponent_States {
    bool open = false;  // sent and not yet acknowledged
    u16 sequence = 0;
    u8 count = 0;
    std::array<u16, OPPONENT_ENTRIES_MAX> player_ids{};
    std::array<Packed_Opponent, OPPONENT_ENTRIES_MAX> states{};
};

// One per client, main thread only.
struct Opponent_Relay {
    u16 next_sequence = 1;
    std::unordered_map<u16, Relayed_Opponent> opponents;  // by player id
    // The entry of each candidate of the last tick, by its place in the list: the
    // same players come in the same order tick after tick, and a look-up each costs.
    std::vector<std::pair<u16, Relayed_Opponent*>> by_candidate;
    std::array<Sent_Opponent_States, SENT_OPPONENT_STATES_KEPT> sent{};
    // Bytes the client may still be sent; each tick adds its share, every message
    // queued for the client takes its cost.
    f64 allowance = 0;
    u64 messages_counted = 0;  // of the record's queued messages, those already taken from the allowance
    // Figures.
    u64 entries_sent = 0;
    u64 whole_entries_sent = 0;  // of them, those with no baseline to change
    u64 entry_bytes_sent = 0;
};

// One opponent as a client may hear of it this tick.
struct Relay_Candidate {
    u16 player_id = 0;
    Packed_Opponent state;
    Vector3 position;
};

// Where the client's own player is and looks, for ranking.
struct Relay_Viewer {
    u16 player_id = 0;  // the client's own, never sent to it as an opponent
    Vector3 position;
    Vector3 direction{0, 0, 1};
};

// Ranks and packs this tick's opponents for one client into `messages` (cleared
// first). `queued_messages` is how many messages the client's queue has taken in
// all, so that its own states and the snowballs count against the budget too.
void relay_opponents(Opponent_Relay* relay, const Relay_Viewer& viewer, const std::vector<Relay_Candidate>& candidates, u64 tick,
                     u32 client_rate, u64 queued_messages, std::vector<Net_Message>* messages);
// Files what an input message acknowledges: the states it names become the
// baselines the next changes are written against.
void take_opponent_acknowledgement(Opponent_Relay* relay, const Net_Message_Player_Input& input);
// A player left: the relay forgets it, so that its id can start afresh.
void forget_relayed_opponent(Opponent_Relay* relay, u16 player_id);
