/*
 * Compresses opponent states into the entries area of an Opponent_States message, reads them back,
 * and tracks which such messages a client has acknowledged. States are first quantized into
 * Packed_Opponent: positions and velocities in 1/256 units, yaw in 1/65536 of a turn. An entry
 * then carries either the whole state or only the fields that differ from a baseline the receiver
 * already holds, named by its sequence age. The reader keeps each state it accepts under the
 * message's sequence, in a small ring per player, so later changes can refer back to it. The
 * acknowledgement mask tells the sender which sequences arrived.
 */
#include "net/opponent_packing.h"

#include <algorithm>
#include <cmath>

namespace {

// Bits of an entry's field byte: the low seven name the fields present, and the top bit marks
// changes against a baseline rather than a whole state.
enum Opponent_Field : u8 {
    Field_Position = 1,
    Field_Horizontal_Velocity = 2,  // x and z: a walk on level ground changes only these
    Field_External_Velocity = 4,
    Field_Yaw = 8,
    Field_Pitch = 16,
    Field_Input_Flags = 32,
    Field_Vertical_Velocity = 64,
    Field_Known = 127,
    Entry_Is_Changes = 128,
};
// In the age byte of a change: its position is whole, not a step from the baseline's.
constexpr u8 AGE_POSITION_WHOLE = 128;
constexpr u8 AGE_MASK = 127;
constexpr s32 POSITION_STEP_LIMIT = 32767;  // a position change rides in 16 bits an axis: ±128 m

// Largest magnitude a 24-bit signed whole position can hold: 8388607 steps, about 32768 units at
// 256 steps a unit.
constexpr s32 POSITION_LIMIT = (1 << 23) - 1;
constexpr f32 STEPS_PER_UNIT = 256;

s32 steps(f32 value, s32 limit) {
    if (!std::isfinite(value)) return 0;
    return s32(std::clamp(std::lround(value * STEPS_PER_UNIT), long(-limit), long(limit)));
}

// With no baseline the state is compared against a value-initialized one, so a whole entry leaves
// out fields equal to that default yet always includes position.
u8 fields_against(const Packed_Opponent& state, const Packed_Opponent* baseline) {
    static const Packed_Opponent zero{};
    const Packed_Opponent& b = baseline ? *baseline : zero;
    u8 fields = 0;
    if (state.position != b.position || !baseline) fields |= Field_Position;  // a whole entry always says where
    if (state.velocity[0] != b.velocity[0] || state.velocity[2] != b.velocity[2]) fields |= Field_Horizontal_Velocity;
    if (state.velocity[1] != b.velocity[1]) fields |= Field_Vertical_Velocity;
    if (state.external_velocity != b.external_velocity) fields |= Field_External_Velocity;
    if (state.yaw != b.yaw) fields |= Field_Yaw;
    if (state.pitch != b.pitch) fields |= Field_Pitch;
    if (state.input_flags != b.input_flags) fields |= Field_Input_Flags;
    return fields;
}

// A change of position rides as steps from the baseline's when every axis allows.
bool position_as_steps(const Packed_Opponent& state, const Packed_Opponent* baseline) {
    // A whole entry has no baseline and so always sends whole positions.
    if (!baseline) return false;
    for (int i = 0; i < 3; i += 1) {
        // Differences are taken in s64 so that two large 24-bit positions cannot overflow.
        s64 step = s64(state.position[i]) - s64(baseline->position[i]);
        if (step < -POSITION_STEP_LIMIT || step > POSITION_STEP_LIMIT) return false;
    }
    return true;
}

// Bytes each field takes on the wire. Writer and reader both size entries with this, so it has to
// match the puts and takes. Example: position as steps plus yaw is 6 + 2 = 8 bytes.
size_t size_of_fields(u8 fields, bool position_steps) {
    size_t size = 0;
    if (fields & Field_Position) size += position_steps ? 6 : 9;
    if (fields & Field_Horizontal_Velocity) size += 4;
    if (fields & Field_Vertical_Velocity) size += 2;
    if (fields & Field_External_Velocity) size += 6;
    if (fields & Field_Yaw) size += 2;
    if (fields & Field_Pitch) size += 2;
    if (fields & Field_Input_Flags) size += 1;
    return size;
}

// Little-endian and advancing; the caller makes sure the entry fits the area before writing.
struct Byte_Writer {
    u8* at;
    void put(u32 value, size_t width) {
        for (size_t i = 0; i < width; i += 1) *at++ = u8(value >> (8 * i));
    }
};

struct Byte_Reader {
    const u8* at;
    const u8* end;
    // Callers check fits before each group of takes; take itself does no checking.
    bool fits(size_t width) const { return size_t(end - at) >= width; }
    u32 take(size_t width) {
        u32 value = 0;
        for (size_t i = 0; i < width; i += 1) value |= u32(*at++) << (8 * i);
        return value;
    }
};

// Moves the 24 bits to the top and shifts back arithmetically: 0xFFFFFF becomes -1, and 0x7FFFFF
// stays 8388607.
s32 sign_extend_24(u32 value) { return s32(value << 8) >> 8; }

// Linear search of the first count slots for a state kept under exactly this sequence; returns
// null once that state has been overwritten or if it was never kept.
const Packed_Opponent* kept_state(const Opponent_Baselines& baselines, u16 sequence) {
    for (u8 i = 0; i < baselines.count; i += 1)
        if (baselines.kept[i].sequence == sequence) return &baselines.kept[i].state;
    return nullptr;
}

// Ring buffer: each call overwrites the slot at next, so once all OPPONENT_BASELINE_DEPTH slots
// are full the oldest state is dropped, and count stops at the depth.
void keep_state(Opponent_Baselines* baselines, u16 sequence, const Packed_Opponent& state) {
    baselines->kept[baselines->next] = {sequence, state};
    baselines->next = u8((baselines->next + 1) % OPPONENT_BASELINE_DEPTH);
    baselines->count = u8(std::min<size_t>(baselines->count + 1u, OPPONENT_BASELINE_DEPTH));
}

}  // namespace

// Velocities are clamped to ±32767 steps, about ±128 units, to fit s16. Rotation is not packed,
// only yaw, pitch and input flags.
Packed_Opponent pack_opponent(const Net_Message_Player_State& state) {
    Packed_Opponent packed;
    const f32 position[3] = {state.position.x, state.position.y, state.position.z};
    const f32 velocity[3] = {state.velocity.x, state.velocity.y, state.velocity.z};
    const f32 external[3] = {state.external_velocity.x, state.external_velocity.y, state.external_velocity.z};
    for (int i = 0; i < 3; i += 1) {
        packed.position[i] = steps(position[i], POSITION_LIMIT);
        packed.velocity[i] = s16(steps(velocity[i], 32767));
        packed.external_velocity[i] = s16(steps(external[i], 32767));
    }
    // Yaw becomes a fraction of a turn in [0, 1): -90 gives -0.25, minus floor -1 gives 0.75,
    // stored as 49152. A fraction that rounds up to 65536 wraps to 0 through the mask.
    f32 turns = std::isfinite(state.yaw) ? state.yaw / 360.0f : 0;
    packed.yaw = u16(s32(std::lround((turns - std::floor(turns)) * 65536.0f)) & 0xFFFF);
    packed.pitch = s16(steps(state.pitch, 32767));
    packed.input_flags = state.input.flags;
    return packed;
}

// Reverses pack_opponent up to rounding; rotation comes back as the identity quaternion, and the
// input tick is the given tick.
Net_Message_Player_State unpack_opponent(const Packed_Opponent& packed, u16 player_id, u64 tick) {
    auto value = [](s32 steps) { return f32(steps) / STEPS_PER_UNIT; };
    Net_Message_Player_State state;
    state.tick = tick;
    state.player_id = player_id;
    state.position = {value(packed.position[0]), value(packed.position[1]), value(packed.position[2])};
    state.velocity = {value(packed.velocity[0]), value(packed.velocity[1]), value(packed.velocity[2])};
    state.external_velocity = {value(packed.external_velocity[0]), value(packed.external_velocity[1]), value(packed.external_velocity[2])};
    state.yaw = f32(packed.yaw) * (360.0f / 65536.0f);
    // Brought back into [-180, 180): 49152 gives 270, then -90.
    if (state.yaw >= 180) state.yaw -= 360;
    state.pitch = value(packed.pitch);
    state.rotation = {0, 0, 0, 1};
    state.input.tick = tick;
    state.input.flags = packed.input_flags;
    return state;
}

// Clears the message, including entry_count, and the used byte count; it is needed before
// appending entries to a new message.
void begin_opponent_states(Opponent_States_Writer* writer, u64 tick, u16 sequence) {
    writer->message = Net_Message{};
    writer->message.type = Net_Message_Type::Opponent_States;
    writer->message.opponent_states.tick = tick;
    writer->message.opponent_states.sequence = sequence;
    writer->used = 0;
}

// Three header bytes (player id and field byte), plus an age byte for changes, plus the fields.
// Example: against a baseline with only yaw changed, 3 + 1 + 2 = 6 bytes.
size_t opponent_entry_size(const Packed_Opponent& state, const Packed_Opponent* baseline) {
    return 3 + (baseline ? 1 : 0) + size_of_fields(fields_against(state, baseline), position_as_steps(state, baseline));
}

bool append_opponent_entry(Opponent_States_Writer* writer, u16 player_id, const Packed_Opponent& state, const Packed_Opponent* baseline,
                           u8 baseline_age) {
    // An age the seven age bits cannot carry (0, or above 127) falls back to a whole entry.
    if (baseline_age == 0 || baseline_age > AGE_MASK) baseline = nullptr;
    size_t size = opponent_entry_size(state, baseline);
    Net_Message_Opponent_States& message = writer->message.opponent_states;
    // Refuses, leaving the message unchanged, when the entry would overrun the entries area or
    // entry_count has reached 255.
    if (writer->used + size > OPPONENT_STATES_BYTES || message.entry_count == 255) return false;
    u8 fields = fields_against(state, baseline);
    bool steps = position_as_steps(state, baseline);
    Byte_Writer out{message.entries + writer->used};
    out.put(player_id, 2);
    out.put(u8(fields | (baseline ? Entry_Is_Changes : 0)), 1);
    // Age byte: the low seven bits hold the age, and the top bit set means the position below is
    // whole rather than steps.
    if (baseline) out.put(u8(baseline_age | (steps ? 0 : AGE_POSITION_WHOLE)), 1);
    if (fields & Field_Position) {
        for (int i = 0; i < 3; i += 1) {
            // Steps fit s16 because position_as_steps checked every axis against ±32767.
            if (steps) out.put(u16(s16(state.position[i] - baseline->position[i])), 2);
            else out.put(u32(state.position[i]), 3);
        }
    }
    if (fields & Field_Horizontal_Velocity) {
        out.put(u16(state.velocity[0]), 2);
        out.put(u16(state.velocity[2]), 2);
    }
    if (fields & Field_Vertical_Velocity) out.put(u16(state.velocity[1]), 2);
    if (fields & Field_External_Velocity)
        for (s16 v : state.external_velocity) out.put(u16(v), 2);
    // Yaw is already a u16 fraction of a turn and goes out as it is.
    if (fields & Field_Yaw) out.put(state.yaw, 2);
    if (fields & Field_Pitch) out.put(u16(state.pitch), 2);
    if (fields & Field_Input_Flags) out.put(state.input_flags, 1);
    writer->used += size;
    message.entry_count += 1;
    return true;
}

// The first pass parses every entry and returns Malformed on any structural fault; the second
// resolves baselines and keeps states. An entry whose baseline is unknown is skipped and makes the
// result Incomplete, while the other entries are still returned and kept.
Opponent_States_Reading read_opponent_states(const Net_Message_Opponent_States& message, Opponent_Baseline_Map* baselines,
                                             std::vector<Read_Opponent>* read) {
    // Cleared up front, so a Malformed result leaves *read empty.
    read->clear();
    // Everything is read before anything is kept: a malformed message leaves no trace.
    struct Pending {
        Read_Opponent opponent;
        bool changes = false;
        bool position_steps = false;
        u8 age = 0;
        u8 fields = 0;
        std::array<s32, 3> steps{};
    };
    std::vector<Pending> pending;
    pending.reserve(message.entry_count);
    Byte_Reader in{message.entries, message.entries + OPPONENT_STATES_BYTES};
    for (u8 e = 0; e < message.entry_count; e += 1) {
        // Every entry needs at least the 2-byte id and the field byte.
        if (!in.fits(3)) return Opponent_States_Reading::Malformed;
        Pending entry;
        entry.opponent.player_id = u16(in.take(2));
        u8 bits = u8(in.take(1));
        entry.fields = bits & Field_Known;
        entry.changes = bits & Entry_Is_Changes;
        if (entry.changes) {
            if (!in.fits(1)) return Opponent_States_Reading::Malformed;
            u8 age = u8(in.take(1));
            entry.age = age & AGE_MASK;
            entry.position_steps = !(age & AGE_POSITION_WHOLE);
            // A change must give an age of 1 or more, and a whole entry must carry a position;
            // anything else is Malformed.
            if (entry.age == 0) return Opponent_States_Reading::Malformed;
        } else if (!(entry.fields & Field_Position)) {
            return Opponent_States_Reading::Malformed;
        }
        // The whole field block is size-checked at once with the writer's own table, so the takes
        // below never run past the entries area.
        if (!in.fits(size_of_fields(entry.fields, entry.position_steps))) return Opponent_States_Reading::Malformed;
        Packed_Opponent& s = entry.opponent.state;
        if (entry.fields & Field_Position) {
            for (int i = 0; i < 3; i += 1) {
                // Steps are held apart until the baseline is found in the second pass.
                if (entry.position_steps) entry.steps[i] = s16(in.take(2));
                else s.position[i] = sign_extend_24(in.take(3));
            }
        }
        if (entry.fields & Field_Horizontal_Velocity) {
            s.velocity[0] = s16(in.take(2));
            s.velocity[2] = s16(in.take(2));
        }
        if (entry.fields & Field_Vertical_Velocity) s.velocity[1] = s16(in.take(2));
        if (entry.fields & Field_External_Velocity)
            for (s16& v : s.external_velocity) v = s16(in.take(2));
        if (entry.fields & Field_Yaw) s.yaw = u16(in.take(2));
        if (entry.fields & Field_Pitch) s.pitch = s16(in.take(2));
        if (entry.fields & Field_Input_Flags) s.input_flags = u8(in.take(1));
        pending.push_back(entry);
    }

    bool whole = true;
    for (Pending& entry : pending) {
        Packed_Opponent& s = entry.opponent.state;
        if (entry.changes) {
            auto found = baselines->find(entry.opponent.player_id);
            // The baseline is the state kept for sequence minus age, with u16 wraparound: sequence
            // 1 with age 3 looks for 65534.
            const Packed_Opponent* base = found == baselines->end() ? nullptr : kept_state(found->second, u16(message.sequence - entry.age));
            if (!base) {
                whole = false;
                continue;
            }
            // Fields the entry leaves out are the baseline's.
            Packed_Opponent merged = *base;
            if (entry.fields & Field_Position) {
                for (int i = 0; i < 3; i += 1) {
                    // Held within the 24 bits a whole position has: a change never leads outside them.
                    s32 p = entry.position_steps ? base->position[i] + entry.steps[i] : s.position[i];
                    merged.position[i] = std::clamp(p, -POSITION_LIMIT, POSITION_LIMIT);
                }
            }
            if (entry.fields & Field_Horizontal_Velocity) {
                merged.velocity[0] = s.velocity[0];
                merged.velocity[2] = s.velocity[2];
            }
            if (entry.fields & Field_Vertical_Velocity) merged.velocity[1] = s.velocity[1];
            if (entry.fields & Field_External_Velocity) merged.external_velocity = s.external_velocity;
            if (entry.fields & Field_Yaw) merged.yaw = s.yaw;
            if (entry.fields & Field_Pitch) merged.pitch = s.pitch;
            if (entry.fields & Field_Input_Flags) merged.input_flags = s.input_flags;
            // The merged full state replaces the partial one, both in what is returned and in what
            // is kept.
            s = merged;
        }
        // Kept under this message's sequence whether the entry was whole or changes; operator[]
        // creates a ring for a player seen the first time.
        keep_state(&(*baselines)[entry.opponent.player_id], message.sequence, s);
        read->push_back(entry.opponent);
    }
    return whole ? Opponent_States_Reading::Whole : Opponent_States_Reading::Incomplete;
}

// Holds the newest sequence received plus a 32-bit mask in which bit i stands for newest - 1 - i.
// Example: newest 10 with mask 0b1 (for 9); then 12 arrives, shift 2 moves that to 0b100, the old
// newest sets bit 1, and the mask is 0b110.
void acknowledge_opponent_states(Opponent_Acknowledgement* acknowledgement, u16 sequence) {
    if (!acknowledgement->any) {
        *acknowledgement = {true, sequence, 0};
        return;
    }
    // A newer sequence slides the history by the distance. A jump of 32 or more drops every older
    // bit, and exactly 32 still records the old newest in bit 31.
    if (sequence_after(sequence, acknowledgement->newest)) {
        u16 shift = u16(sequence - acknowledgement->newest);
        u32 before = shift >= 32 ? 0 : (acknowledgement->before << shift);
        if (shift <= 32) before |= 1u << (shift - 1);  // the old newest
        acknowledgement->before = before;
        acknowledgement->newest = sequence;
        return;
    }
    // An older sequence within 32 of the newest sets its bit; a repeat of the newest (back 0) or
    // anything further back changes nothing.
    u16 back = u16(acknowledgement->newest - sequence);
    if (back >= 1 && back <= 32) acknowledgement->before |= 1u << (back - 1);
}

void write_acknowledgement(const Opponent_Acknowledgement& acknowledgement, Net_Message_Player_Input* input) {
    // Newest and mask are copied as they are; with has_acknowledgement 0, acknowledged_sequences
    // ignores both.
    input->has_acknowledgement = acknowledgement.any ? 1 : 0;
    input->opponents_acknowledged = acknowledgement.newest;
    input->opponents_acknowledged_before = acknowledgement.before;
}

// Expands the mask back into sequence numbers, newest first: newest 12 with mask 0b110 gives 12,
// 10, 9.
std::vector<u16> acknowledged_sequences(const Net_Message_Player_Input& input) {
    std::vector<u16> sequences;
    if (!input.has_acknowledgement) return sequences;
    sequences.push_back(input.opponents_acknowledged);
    for (u16 i = 0; i < 32; i += 1)
        if (input.opponents_acknowledged_before & (1u << i)) sequences.push_back(u16(input.opponents_acknowledged - 1 - i));
    return sequences;
}
