#pragma once
// Opponents packed several to a message: each state in whole numbers of fixed
// steps, and either whole or as the fields that changed against a state the client
// is known to hold (one it acknowledged). The client keeps the last few states it
// took in of each opponent, by the sequence of their message, to read changes
// against.
//
// An entry: player id (u16), field bits (u8; the top bit: "changes", followed by
// the age in messages of the state they change, 1 to 127, whose top bit says the
// position is whole rather than 16-bit steps from the baseline's), then the fields
// whose bit is set, in bit order. A whole entry leaves out fields that are zero.
#include <array>
#include <unordered_map>
#include <vector>

#include "game/net_messages.h"

// Steps: 1/256 m and m/s, a turn in 65536, 1/256 degree of pitch. Positions ride in
// 24 bits (±32 km), velocities in 16 (±128 m/s); larger values are held at the limit.
struct Packed_Opponent {
    std::array<s32, 3> position{};
    std::array<s16, 3> velocity{};
    std::array<s16, 3> external_velocity{};
    u16 yaw = 0;
    s16 pitch = 0;
    u8 input_flags = 0;
    bool operator==(const Packed_Opponent&) const = default;
};

Packed_Opponent pack_opponent(const Net_Message_Player_State& state);
// The state a client files for the opponent: what the packing carries, the rest zero.
Net_Message_Player_State unpack_opponent(const Packed_Opponent& packed, u16 player_id, u64 tick);

// How many earlier states of each opponent a reader keeps; a writer refers only to
// states among the last this many it sent of that opponent.
constexpr size_t OPPONENT_BASELINE_DEPTH = 16;
// The most a change may reach back, in messages.
constexpr u16 OPPONENT_BASELINE_AGE_MAX = 127;
// The most entries one message can hold (the smallest entry is three bytes).
constexpr size_t OPPONENT_ENTRIES_MAX = OPPONENT_STATES_BYTES / 3;

struct Opponent_States_Writer {
    Net_Message message;
    size_t used = 0;  // bytes of `entries` taken
};

void begin_opponent_states(Opponent_States_Writer* writer, u64 tick, u16 sequence);
// Bytes an entry takes: whole when `baseline` is null, else the changes against it.
size_t opponent_entry_size(const Packed_Opponent& state, const Packed_Opponent* baseline);
// Appends an entry; false, and nothing written, when it does not fit. A baseline
// is the state of the message `baseline_age` (1 to 127) before this one; with
// another age the entry is whole.
bool append_opponent_entry(Opponent_States_Writer* writer, u16 player_id, const Packed_Opponent& state, const Packed_Opponent* baseline,
                           u8 baseline_age);

// A reader's states of one opponent, newest last, with the sequence each came in.
struct Opponent_Baselines {
    struct Kept {
        u16 sequence = 0;
        Packed_Opponent state;
    };
    std::array<Kept, OPPONENT_BASELINE_DEPTH> kept{};
    u8 count = 0;
    u8 next = 0;  // where the next goes
};
using Opponent_Baseline_Map = std::unordered_map<u16, Opponent_Baselines>;

struct Read_Opponent {
    u16 player_id = 0;
    Packed_Opponent state;
};

enum class Opponent_States_Reading : u8 {
    Whole,       // every entry read and kept: the message may be acknowledged
    Incomplete,  // the entries read are kept, but some changed a state no longer held
    Malformed,   // bytes past the end, an unknown field bit or a bad count: nothing kept
};

// Reads every entry of a message (from the network: every length is checked),
// keeps each state read under the message's sequence and returns them.
Opponent_States_Reading read_opponent_states(const Net_Message_Opponent_States& message, Opponent_Baseline_Map* baselines,
                                             std::vector<Read_Opponent>* read);

// What a reader has taken in whole, as its input messages tell the server.
struct Opponent_Acknowledgement {
    bool any = false;
    u16 newest = 0;
    u32 before = 0;  // bit i: the message i + 1 before `newest`
};
void acknowledge_opponent_states(Opponent_Acknowledgement* acknowledgement, u16 sequence);
void write_acknowledgement(const Opponent_Acknowledgement& acknowledgement, Net_Message_Player_Input* input);
// The sequences an input message acknowledges, newest first.
std::vector<u16> acknowledged_sequences(const Net_Message_Player_Input& input);

// Wrapping comparison of sequences: true when `a` came after `b`.
inline bool sequence_after(u16 a, u16 b) { return s16(u16(a - b)) > 0; }
