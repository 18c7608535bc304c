/*
 * Wraps the parts of ENet the game uses. It keeps a counted start-up shared by every user in the
 * process, parses and prints IPv4 addresses, picks reliability and channel per message type, gives
 * texts for disconnect reasons and limits hosts. send_net_message turns each message into its
 * fixed-size wire form and sends it as one packet.
 */
#include "net/transport.h"

#include <enet/enet.h>

#include <mutex>

#include "core/strings.h"
#include "net/net_wire.h"

namespace {
std::mutex transport_mutex;
int transport_users = 0;  // under transport_mutex
}  // namespace

bool transport_initialize() {
    std::lock_guard<std::mutex> guard(transport_mutex);
    // Only the first user starts ENet; a failed start leaves the count at zero, so the next call
    // tries again.
    if (transport_users == 0 && enet_initialize() != 0) return false;
    transport_users += 1;
    return true;
}

void transport_deinitialize() {
    std::lock_guard<std::mutex> guard(transport_mutex);
    // An unmatched call is ignored rather than driving the count below zero.
    if (transport_users == 0) return;
    transport_users -= 1;
    if (transport_users == 0) enet_deinitialize();
}

bool parse_ipv4_address(std::string_view text, u32* host) {
    ENetAddress address{};
    // The copy supplies the NUL terminator that ENet's C call needs.
    std::string terminated(text);
    if (enet_address_set_host_ip(&address, terminated.c_str()) != 0) return false;
    *host = address.host;
    return true;
}

std::string describe_address(u32 host, u16 port) {
    const u8* b = reinterpret_cast<const u8*>(&host);  // network order in memory
    return format("%.%.%.%:%", u32(b[0]), u32(b[1]), u32(b[2]), u32(b[3]), u32(port));
}

std::string describe_peer(const _ENetPeer* peer) { return describe_address(peer->address.host, peer->address.port); }

bool net_message_is_reliable(Net_Message_Type type) {
    switch (type) {
        case Net_Message_Type::Game_Connect:
        case Net_Message_Type::Opponent_Spawn:
        case Net_Message_Type::Opponent_Leave:
        case Net_Message_Type::Snowball_Hit_Player:  // every hit is counted and shown, none may be lost
        case Net_Message_Type::Player_Name:
        case Net_Message_Type::Player_Name_Refused:
        case Net_Message_Type::Player_Score: return true;
        default: return false;
    }
}

bool send_net_message(_ENetPeer* peer, const Net_Message& message) {
    u8 bytes[NET_MESSAGE_SIZE];
    write_net_message(message, bytes);
    u32 flags = net_message_is_reliable(message.type) ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    ENetPacket* packet = enet_packet_create(bytes, NET_MESSAGE_SIZE, flags);
    if (!packet) return false;
    u8 channel = net_message_is_reliable(message.type) ? NET_CHANNEL_RELIABLE : NET_CHANNEL_TICKS;
    // A refused packet is still the caller's and is destroyed here; after a successful send ENet
    // holds it.
    if (enet_peer_send(peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

const char* disconnect_reason_text(u32 reason) {
    switch (Disconnect_Reason(reason)) {
        case Disconnect_Reason::Server_Full: return "The server is full.";
        case Disconnect_Reason::Too_Many_From_Address: return "Too many connections from your address.";
        case Disconnect_Reason::Silent: return "The server ended the connection: nothing came from this game for too long.";
        case Disconnect_Reason::Other_Version: return "The server runs another version of the game.";
        // Any value without a text, None included, gives null.
        default: return nullptr;
    }
}

void limit_host_to_game_traffic(_ENetHost* host) {
    // Anything longer than a message is not the game's; a few hundred messages
    // waiting per peer is far more than a second of play.
    host->maximumPacketSize = 4 * NET_MESSAGE_SIZE;
    host->maximumWaitingData = 512 * NET_MESSAGE_SIZE;
}
