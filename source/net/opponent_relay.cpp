#include "net/opponent_relay.h"

#include <algorithm>

namespace {

struct Ranked {
    u64 key = 0;  // larger goes first: overdue, then priority, then the smaller id
    const Relay_Candidate* candidate = nullptr;
    Relayed_Opponent* relayed = nullptr;
    bool overdue = false;
};

// Near and in view count more: a client looks at those, and sees their every step.
f64 weight_for(const Relay_Viewer& viewer, Vector3 position) {
    Vector3 offset = position - viewer.position;
    f32 distance = length(offset);
    f64 weight = 1;
    if (distance < 10) weight += 3;
    else if (distance < 30) weight += 1;
    if (distance > 0 && dot(offset * (1 / distance), viewer.direction) > 0.5f) weight += 2;
    return weight;
}

bool client_holds(const Relayed_Opponent& relayed, u16 sequence) {
    for (u8 i = 0; i < relayed.recent_count; i += 1)
        if (relayed.recent_sequences[i] == sequence) return true;
    return false;
}

// The acknowledged state the client still holds, and how many messages ago it came; null when none.
const Packed_Opponent* usable_baseline(const Relayed_Opponent& relayed, u16 sequence, u8* age) {
    if (!relayed.has_baseline || !client_holds(relayed, relayed.baseline_sequence)) return nullptr;
    u16 back = u16(sequence - relayed.baseline_sequence);
    if (back == 0 || back > OPPONENT_BASELINE_AGE_MAX) return nullptr;
    *age = u8(back);
    return &relayed.baseline;
}

struct Packing {
    Opponent_Relay* relay;
    u64 tick;
    std::vector<Net_Message>* messages;
    Opponent_States_Writer writer;
    Sent_Opponent_States* record = nullptr;  // the open message's entries, for its acknowledgement
    bool open = false;

    void begin() {
        u16 sequence = relay->next_sequence;
        relay->next_sequence = u16(relay->next_sequence + 1);
        begin_opponent_states(&writer, tick, sequence);
        record = &relay->sent[sequence % SENT_OPPONENT_STATES_KEPT];
        *record = {};
        record->sequence = sequence;
        open = true;
    }
    void finish() {
        if (!open) return;
        open = false;
        record->open = true;
        messages->push_back(writer.message);
        relay->allowance -= WIRE_BYTES_PER_MESSAGE;
    }
    bool append(const Relay_Candidate& candidate, Relayed_Opponent* relayed) {
        u16 sequence = writer.message.opponent_states.sequence;
        u8 age = 0;
        const Packed_Opponent* baseline = usable_baseline(*relayed, sequence, &age);
        size_t used_before = writer.used;
        if (!append_opponent_entry(&writer, candidate.player_id, candidate.state, baseline, age)) return false;
        relay->entry_bytes_sent += writer.used - used_before;
        relay->whole_entries_sent += baseline ? 0 : 1;
        record->player_ids[record->count] = candidate.player_id;
        record->states[record->count] = candidate.state;
        record->count += 1;
        relayed->sent_any = true;
        relayed->last_sent = candidate.state;
        relayed->last_sent_tick = tick;
        relayed->recent_sequences[relayed->recent_next] = sequence;
        relayed->recent_next = u8((relayed->recent_next + 1) % OPPONENT_BASELINE_DEPTH);
        relayed->recent_count = u8(std::min<size_t>(relayed->recent_count + 1u, OPPONENT_BASELINE_DEPTH));
        relay->entries_sent += 1;
        return true;
    }
};

}  // namespace

void relay_opponents(Opponent_Relay* relay, const Relay_Viewer& viewer, const std::vector<Relay_Candidate>& candidates, u64 tick,
                     u32 client_rate, u64 queued_messages, std::vector<Net_Message>* messages) {
    messages->clear();
    f64 share = f64(client_rate) / f64(TICKS_PER_SECOND);
    // A quiet tick saves up to two ticks' share (and room for a message), no more:
    // the budget is a rate, not a store to be spent in one burst.
    relay->allowance = std::min(relay->allowance + share, 2 * share + WIRE_BYTES_PER_MESSAGE) - WIRE_BYTES_PER_TICK;
    u64 fresh = queued_messages > relay->messages_counted ? queued_messages - relay->messages_counted : 0;
    relay->allowance -= f64(fresh) * WIRE_BYTES_PER_MESSAGE;
    relay->allowance = std::max(relay->allowance, -f64(client_rate));  // at most a second behind
    relay->messages_counted = queued_messages;

    thread_local std::vector<Ranked> ranked;  // reused: no allocation per client and tick
    ranked.clear();
    relay->by_candidate.resize(candidates.size(), {0, nullptr});
    for (size_t i = 0; i < candidates.size(); i += 1) {
        const Relay_Candidate& candidate = candidates[i];
        if (candidate.player_id == viewer.player_id) continue;
        auto& [cached_id, cached] = relay->by_candidate[i];
        if (!cached || cached_id != candidate.player_id) {
            cached_id = candidate.player_id;
            cached = &relay->opponents[candidate.player_id];  // entries keep their place in the map
        }
        Relayed_Opponent& relayed = *cached;
        u64 staleness = relayed.sent_any ? std::min<u64>(tick - relayed.last_sent_tick, 10 * TICKS_PER_SECOND) : 10 * TICKS_PER_SECOND;
        bool changed = !relayed.sent_any || !(candidate.state == relayed.last_sent);
        if (!changed && staleness < OPPONENT_STALE_TICKS) continue;  // the client has it as it is
        bool overdue = staleness >= OPPONENT_STALE_TICKS;
        u64 id_order = 65535u - candidate.player_id;
        u64 key = overdue ? (1ull << 62) | (staleness << 16) | id_order
                          : (u64(f64(staleness) * weight_for(viewer, candidate.position) * 64) << 16) | id_order;
        ranked.push_back({key, &candidate, &relayed, overdue});
    }
    // The overdue all go, the longest waiting first; of the rest only as many as the
    // budget could take need ranking.
    auto before = [](const Ranked& a, const Ranked& b) { return a.key > b.key; };
    auto rest = std::partition(ranked.begin(), ranked.end(), [](const Ranked& r) { return r.overdue; });
    std::sort(ranked.begin(), rest, before);
    size_t affordable_messages = relay->allowance > 0 ? size_t(relay->allowance / WIRE_BYTES_PER_MESSAGE) + 2 : 1;
    size_t ranked_rest = std::min<size_t>(size_t(ranked.end() - rest), affordable_messages * OPPONENT_ENTRIES_MAX);
    std::partial_sort(rest, rest + s64(ranked_rest), ranked.end(), before);

    Packing packing{relay, tick, messages, {}};
    for (const Ranked& entry : ranked) {
        // Beyond the budget only the overdue open a message; the rest fill the room
        // left in one that goes anyway.
        bool may_open = relay->allowance > 0 || entry.overdue;
        if (!packing.open) {
            if (!may_open) break;
            packing.begin();
        }
        if (packing.append(*entry.candidate, entry.relayed)) continue;
        packing.finish();
        if (!may_open) break;
        packing.begin();
        packing.append(*entry.candidate, entry.relayed);  // an empty message takes any entry
    }
    packing.finish();
    relay->messages_counted += messages->size();  // taken from the allowance already
}

void take_opponent_acknowledgement(Opponent_Relay* relay, const Net_Message_Player_Input& input) {
    for (u16 sequence : acknowledged_sequences(input)) {
        Sent_Opponent_States& sent = relay->sent[sequence % SENT_OPPONENT_STATES_KEPT];
        if (!sent.open || sent.sequence != sequence) continue;
        sent.open = false;
        for (u8 i = 0; i < sent.count; i += 1) {
            auto found = relay->opponents.find(sent.player_ids[i]);
            if (found == relay->opponents.end()) continue;  // left since
            Relayed_Opponent& relayed = found->second;
            if (relayed.has_baseline && !sequence_after(sequence, relayed.baseline_sequence)) continue;
            relayed.has_baseline = true;
            relayed.baseline_sequence = sequence;
            relayed.baseline = sent.states[i];
        }
    }
}

void forget_relayed_opponent(Opponent_Relay* relay, u16 player_id) {
    relay->opponents.erase(player_id);
    relay->by_candidate.clear();
}
