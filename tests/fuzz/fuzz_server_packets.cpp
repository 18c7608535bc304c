// The server's handling of received packets: any sequence of datagrams from one
// client, each turned into a message or dropped by the receive path and then
// filed by the main thread's side, must leave a bounded, finite input buffer.
#include <cmath>
#include <cstdlib>

#include "net/net_wire.h"
#include "net/server_thread.h"
#include "net/server_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server_Session& session = *new Server_Session;
    Player_Network_State_Server record;
    // The first 8 bytes choose the server's tick; the rest is cut into datagrams,
    // each led by its length byte.
    u64 tick = 0;
    for (size_t i = 0; i < 8 && i < size; i += 1) tick |= u64(data[i]) << (8 * i);
    size_t at = size < 8 ? size : 8;
    while (at < size) {
        size_t length = data[at] == 255 ? NET_MESSAGE_SIZE : data[at];
        at += 1;
        if (length > size - at) length = size - at;
        server_receive_packet(&session, &record, {data + at, length});
        at += length;
        for (Server_Event& event : session.events.take_all()) {
            if (event.kind != Server_Event_Kind::Input) std::abort();
            file_player_input(event.record, event.message.player_input.input, tick);
            tick += 1;
        }
    }
    if (record.input_buffer.size() > INPUT_BUFFER_CAPACITY) std::abort();
    for (const Player_Input& input : record.input_buffer)
        if (!std::isfinite(input.delta_view.x) || !std::isfinite(input.delta_view.y)) std::abort();
    return 0;
}
