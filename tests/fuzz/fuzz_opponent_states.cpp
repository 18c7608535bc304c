// The packed opponent states a client reads, and the acknowledgements a server
// takes from a client: any bytes, cut into 128-byte messages, either become
// states within the packing's limits (and finite once unpacked) or nothing, and
// acknowledgements of any sequences leave the server's relay sending messages a
// reader can take in.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "net/net_wire.h"
#include "net/opponent_packing.h"
#include "net/opponent_relay.h"

namespace {

bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Opponent_Baseline_Map baselines;
    std::vector<Read_Opponent> read;
    Opponent_Relay relay;
    Opponent_Baseline_Map relay_reader;
    std::vector<Net_Message> sent;
    u64 tick = 1, queued = 0;
    for (size_t at = 0; at + NET_MESSAGE_SIZE <= size; at += NET_MESSAGE_SIZE) {
        u8 bytes[NET_MESSAGE_SIZE];
        std::memcpy(bytes, data + at, NET_MESSAGE_SIZE);
        // The first byte picks the kind among the two this target reads.
        bytes[0] = bytes[0] & 1 ? u8(Net_Message_Type::Opponent_States) : u8(Net_Message_Type::Player_Input);
        Net_Message message;
        if (!read_net_message(bytes, &message)) continue;
        if (message.type == Net_Message_Type::Opponent_States) {
            Opponent_States_Reading reading = read_opponent_states(message.opponent_states, &baselines, &read);
            if (reading == Opponent_States_Reading::Malformed && !read.empty()) std::abort();
            if (read.size() > message.opponent_states.entry_count) std::abort();
            for (const Read_Opponent& opponent : read) {
                Net_Message_Player_State state = unpack_opponent(opponent.state, opponent.player_id, message.opponent_states.tick);
                if (!finite(state.position) || !finite(state.velocity) || !finite(state.external_velocity)) std::abort();
                for (s32 p : opponent.state.position)
                    if (p < -(1 << 23) || p >= (1 << 23)) std::abort();
            }
            continue;
        }
        // A client's acknowledgement of anything, then a tick of the relay, whose
        // messages must read whole for a reader that took in every one before.
        take_opponent_acknowledgement(&relay, message.player_input);
        std::vector<Relay_Candidate> candidates;
        for (u16 id = 2; id < 6; id += 1) {
            Net_Message_Player_State s;
            s.position = {f32(tick % 50) * 0.3f * f32(id), 0, f32(id)};
            s.yaw = f32(tick * id);
            candidates.push_back({id, pack_opponent(s), s.position});
        }
        relay_opponents(&relay, {1, {}, {0, 0, 1}}, candidates, tick, DEFAULT_CLIENT_RATE, queued, &sent);
        queued += sent.size();
        for (const Net_Message& m : sent)
            if (read_opponent_states(m.opponent_states, &relay_reader, &read) != Opponent_States_Reading::Whole) std::abort();
        tick += 1;
    }
    return 0;
}
