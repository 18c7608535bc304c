// The server's handling of received packets: any sequence of datagrams from one
// client, each turned into a message or dropped by the receive path and then
// filed by the main thread's side, must leave a bounded, finite input buffer, and
// every name wish must be refused or come out clean.
#include <cmath>
#include <cstdlib>

#include "game/player_names.h"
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
            if (event.kind == Server_Event_Kind::Name) {
                // A name wish either is refused or comes out at most 24 clean characters.
                std::string cleaned;
                Player_Name_Refusal refusal = clean_player_name(player_name_of(event.message.player_name), &cleaned);
                if (refusal == Player_Name_Refusal::None && (cleaned.empty() || cleaned.size() > 4 * PLAYER_NAME_MAX_CHARACTERS)) std::abort();
                if (refusal != Player_Name_Refusal::None && !cleaned.empty()) std::abort();
                for (char c : cleaned)
                    if (u8(c) < 0x20 || u8(c) == 0x7F) std::abort();
                record.asked_for_name = false;  // every wish is looked at, however quick
                continue;
            }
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
