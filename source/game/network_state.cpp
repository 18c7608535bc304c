/*
 * Queues outgoing messages on a player's network record under its output_mutex, and hands over the
 * whole queue to the sender at once. A client queues on local_client_state and drops messages
 * while that is null. A server queues per client and stamps each copy with the pending tick
 * correction.
 */
#include "game/network_state.h"

#include "core/tick.h"
#include "core/assert.h"

Player_Network_State_Client* local_client_state = nullptr;

void client_enqueue_message(const Net_Message& message) {
    if (instance_is_server) assertion_failed("client_enqueue_message called on the server", QM_HERE);
    Player_Network_State_Client* record = local_client_state;
    if (!record) return;
    std::lock_guard<std::mutex> guard(record->output_mutex);
    record->output_message_queue.push_back(message);
}

void server_enqueue_message(Player_Network_State_Server* record, const Net_Message& message) {
    if (!instance_is_server) assertion_failed("server_enqueue_message called on a client", QM_HERE);
    if (!record || !record->peer) return;
    record->messages_queued += 1;
    std::lock_guard<std::mutex> guard(record->output_mutex);
    Net_Message copy = message;
    // The correction goes out once: -3 travels as the byte 0xFD, is read back as -3, and the next
    // message carries 0.
    copy.adjust_tick = s8(u8(record->tick_adjustment & 0xFF));
    record->tick_adjustment = 0;
    // A tick sends up to one state per player to each client: room for that at once.
    if (record->output_message_queue.capacity() == 0) record->output_message_queue.reserve(64);
    record->output_message_queue.push_back(copy);
}

namespace {

template <typename Record>
std::vector<Net_Message> take_queue(Record* record) {
    std::vector<Net_Message> taken;
    std::lock_guard<std::mutex> guard(record->output_mutex);
    taken.swap(record->output_message_queue);  // the record's storage goes with it
    return taken;
}

}  // namespace

std::vector<Net_Message> take_output_messages(Player_Network_State_Server* record) { return take_queue(record); }
std::vector<Net_Message> take_output_messages(Player_Network_State_Client* record) { return take_queue(record); }
