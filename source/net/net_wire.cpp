/*
 * Converts a Net_Message to and from its fixed-size, little-endian wire form. A single template
 * field walk, payload_fields, gives every kind's fields with their byte offsets. Wire_Writer runs
 * it to store those fields into a zeroed buffer, and Wire_Reader runs it to load them back, so
 * both directions share one layout. Byte 0 holds the kind, byte 1 holds the signed tick
 * adjustment, and payload offsets count from byte 8. Reading fills a local record and copies it
 * out only after the length, kind, float and name-length checks pass.
 */
#include "net/net_wire.h"

#include <cmath>
#include <cstring>

namespace {

// Bytes 2 to 7 lie between the two header bytes and the payload; the writer leaves them zero and
// the reader never looks at them.
constexpr size_t PAYLOAD = 8;  // payload offsets are relative to byte 8

// One description of each layout serves both directions: the writer stores each
// visited field at its offset, the reader loads it and notes non-finite floats.
struct Wire_Writer {
    u8* bytes;
    void unsigned_at(size_t offset, u64 value, size_t width) {
        // Example: value 0x01020304 with width 4 at offset 8 gives bytes 8..11 = 04 03 02 01.
        for (size_t i = 0; i < width; i += 1) bytes[offset + i] = u8(value >> (8 * i));
    }
    void field(size_t offset, u64& v) { unsigned_at(offset, v, 8); }
    void field(size_t offset, u32& v) { unsigned_at(offset, v, 4); }
    // A signed value is stored as its 32-bit two's-complement pattern: -2 becomes FE FF FF FF.
    void field(size_t offset, s32& v) { unsigned_at(offset, u32(v), 4); }
    void field(size_t offset, u16& v) { unsigned_at(offset, v, 2); }
    void field(size_t offset, u8& v) { bytes[offset] = v; }
    // A float travels as its raw bit pattern, copied with memcpy rather than converted, so the
    // reader gets back exactly the same bits.
    void field(size_t offset, f32& v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        unsigned_at(offset, bits, 4);
    }
};

// Mirrors Wire_Writer, reading the same width at the same offset for each overload; all_finite
// turns false at the first NaN or infinity and stays false for the rest of the walk.
struct Wire_Reader {
    const u8* bytes;
    bool all_finite = true;
    u64 unsigned_at(size_t offset, size_t width) const {
        u64 value = 0;
        // The shift is done in u64 so that 8-byte fields keep their high bytes.
        for (size_t i = 0; i < width; i += 1) value |= u64(bytes[offset + i]) << (8 * i);
        return value;
    }
    void field(size_t offset, u64& v) { v = unsigned_at(offset, 8); }
    void field(size_t offset, u32& v) { v = u32(unsigned_at(offset, 4)); }
    // Passing through u32 turns a stored FE FF FF FF back into -2.
    void field(size_t offset, s32& v) { v = s32(u32(unsigned_at(offset, 4))); }
    void field(size_t offset, u16& v) { v = u16(unsigned_at(offset, 2)); }
    void field(size_t offset, u8& v) { v = bytes[offset]; }
    void field(size_t offset, f32& v) {
        u32 bits = u32(unsigned_at(offset, 4));
        std::memcpy(&v, &bits, 4);
        // The bad value is still stored in the record, and the caller rejects the whole message
        // afterwards instead of the walk stopping midway.
        if (!std::isfinite(v)) all_finite = false;
    }
};

template <typename Codec>
void vector_at(Codec& c, size_t offset, Vector3& v) {
    c.field(offset, v.x);
    c.field(offset + 4, v.y);
    c.field(offset + 8, v.z);
}

template <typename Codec>
void quaternion_at(Codec& c, size_t offset, Quaternion& q) {
    c.field(offset, q.x);
    c.field(offset + 4, q.y);
    c.field(offset + 8, q.z);
    c.field(offset + 12, q.w);
}

// Relative to offset: tick at +0, the flags byte at +8, and the view deltas x and y at +12 and
// +16.
template <typename Codec>
void input_at(Codec& c, size_t offset, Player_Input& input) {
    c.field(offset, input.tick);
    // flags passes through a u8 local so the codec always receives a u8&; for the writer the
    // copy-back changes nothing, for the reader it stores the wire byte.
    u8 flags = input.flags;
    c.field(offset + 8, flags);
    input.flags = flags;
    c.field(offset + 12, input.delta_view.x);
    c.field(offset + 16, input.delta_view.y);
}

// Used by both Player_State and Opponent_State; the input block starts at +88, so with the payload
// at byte 8 the input's tick lands at byte 96.
template <typename Codec>
void player_state_at(Codec& c, size_t at, Net_Message_Player_State& s) {
    c.field(at, s.tick);
    c.field(at + 8, s.player_id);
    vector_at(c, at + 12, s.position);
    quaternion_at(c, at + 24, s.rotation);
    vector_at(c, at + 40, s.direction);
    vector_at(c, at + 52, s.velocity);
    vector_at(c, at + 64, s.external_velocity);
    c.field(at + 76, s.yaw);
    c.field(at + 80, s.pitch);
    input_at(c, at + 88, s.input);
}

// The payload fields of the message's kind.
template <typename Codec>
void payload_fields(Codec& c, Net_Message& m) {
    constexpr size_t p = PAYLOAD;
    switch (m.type) {
        case Net_Message_Type::Game_Connect:
            c.field(p, m.game_connect.server_tick);
            vector_at(c, p + 8, m.game_connect.spawn_position);
            c.field(p + 20, m.game_connect.player_id);
            c.field(p + 22, m.game_connect.protocol_version);
            break;
        // No payload: the kind byte alone is the message.
        case Net_Message_Type::Player_Connect: break;
        case Net_Message_Type::Player_Tick:
            vector_at(c, p, m.player_tick.position);
            quaternion_at(c, p + 12, m.player_tick.rotation);
            break;
        // Worked offsets: tick at 8, the current input at 16, earlier_count at 36, then one flags
        // byte per entry from 37 and one 8-byte view delta per entry from 48.
        case Net_Message_Type::Player_Input:
            c.field(p, m.player_input.tick);
            input_at(c, p + 8, m.player_input.input);
            c.field(p + 28, m.player_input.earlier_count);
            // Every EARLIER_INPUT_COUNT slot is walked whatever earlier_count says, so slots that
            // are not in use still occupy their bytes.
            for (u32 i = 0; i < EARLIER_INPUT_COUNT; i += 1) {
                c.field(p + 29 + i, m.player_input.earlier_flags[i]);
                c.field(p + 40 + 8 * i, m.player_input.earlier_delta_view[i].x);
                c.field(p + 44 + 8 * i, m.player_input.earlier_delta_view[i].y);
            }
            c.field(p + 104, m.player_input.opponents_acknowledged);
            c.field(p + 106, m.player_input.opponents_acknowledged_before);
            c.field(p + 110, m.player_input.has_acknowledgement);
            break;
        case Net_Message_Type::Player_State:
        case Net_Message_Type::Opponent_State: player_state_at(c, p, m.player_state); break;
        case Net_Message_Type::Opponent_Spawn:
            vector_at(c, p, m.opponent_spawn.position);
            c.field(p + 12, m.opponent_spawn.player_id);
            break;
        case Net_Message_Type::Snowball_State:
            c.field(p, m.snowball_state.tick);
            c.field(p + 8, m.snowball_state.snowball_id);
            vector_at(c, p + 12, m.snowball_state.position);
            vector_at(c, p + 24, m.snowball_state.velocity);
            vector_at(c, p + 36, m.snowball_state.spawn_position);
            vector_at(c, p + 48, m.snowball_state.spawn_velocity);
            break;
        case Net_Message_Type::Snowball_Hit:
            c.field(p, m.snowball_hit.tick);
            c.field(p + 8, m.snowball_hit.hit_player_id);
            vector_at(c, p + 12, m.snowball_hit.hit_position);
            break;
        case Net_Message_Type::Snowball_Hit_Player:
            c.field(p, m.snowball_hit_player.tick);
            c.field(p + 8, m.snowball_hit_player.throw_player_id);
            c.field(p + 10, m.snowball_hit_player.hit_player_id);
            c.field(p + 12, m.snowball_hit_player.thrower_hits_scored);
            c.field(p + 16, m.snowball_hit_player.hit_hits_taken);
            break;
        case Net_Message_Type::Snowball_Thrown:
            c.field(p, m.snowball_thrown.tick);
            c.field(p + 8, m.snowball_thrown.snowball_id);
            vector_at(c, p + 12, m.snowball_thrown.position);
            vector_at(c, p + 24, m.snowball_thrown.velocity);
            break;
        case Net_Message_Type::Opponent_Leave: c.field(p, m.opponent_leave.player_id); break;
        case Net_Message_Type::Opponent_States:
            c.field(p, m.opponent_states.tick);
            c.field(p + 8, m.opponent_states.sequence);
            c.field(p + 10, m.opponent_states.entry_count);
            // The entries area is copied as raw bytes over its full length; entry_count and the
            // packed layout inside it are read by read_opponent_states.
            for (size_t i = 0; i < OPPONENT_STATES_BYTES; i += 1) c.field(p + 11 + i, m.opponent_states.entries[i]);
            break;
        case Net_Message_Type::Player_Name:
            c.field(p, m.player_name.player_id);
            c.field(p + 2, m.player_name.length);
            // All name bytes are copied; length says how many of them count, and read_net_message
            // refuses a length beyond them.
            for (u32 i = 0; i < PLAYER_NAME_WIRE_BYTES; i += 1) c.field(p + 4 + i, m.player_name.bytes[i]);
            break;
        case Net_Message_Type::Player_Name_Refused: c.field(p, m.player_name_refused.reason); break;
        case Net_Message_Type::Player_Score:
            c.field(p, m.player_score.player_id);
            c.field(p + 4, m.player_score.hits_scored);
            c.field(p + 8, m.player_score.hits_taken);
            c.field(p + 12, m.player_score.round_trip_ms);
            break;
    }
}

}  // namespace

// A kind byte of 17 or more, or 13, makes read_net_message fail before any field is read.
bool net_message_type_is_known(u8 kind) { return kind < NET_MESSAGE_TYPE_COUNT && kind != 13; }

void write_net_message(const Net_Message& message, u8 (&bytes)[NET_MESSAGE_SIZE]) {
    // Zeroing first means any byte no field covers, such as the header gap and the tail of short
    // kinds, is 0 on every send.
    std::memset(bytes, 0, NET_MESSAGE_SIZE);
    bytes[0] = u8(message.type);
    bytes[1] = u8(message.adjust_tick);
    Net_Message copy = message;  // the shared field walk takes a mutable record
    Wire_Writer writer{bytes};
    payload_fields(writer, copy);
}

bool read_net_message(std::span<const u8> bytes, Net_Message* message) {
    // Length and kind are checked before the walk, so the reader only ever follows the offset list
    // of a kind this build knows.
    if (bytes.size() != NET_MESSAGE_SIZE || !net_message_type_is_known(bytes[0])) return false;
    // Filled locally so that a rejected packet leaves *message as it was.
    Net_Message read;
    read.type = Net_Message_Type(bytes[0]);
    // Byte 1 is reinterpreted as signed: 0xFF reads as -1, 0x02 as 2.
    read.adjust_tick = s8(bytes[1]);
    Wire_Reader reader{bytes.data()};
    payload_fields(reader, read);
    if (!reader.all_finite) return false;
    // Only Player_Name carries a length, and checking it here means any accepted length indexes
    // within the name's bytes.
    if (read.type == Net_Message_Type::Player_Name && read.player_name.length > PLAYER_NAME_WIRE_BYTES) return false;
    *message = read;
    return true;
}
