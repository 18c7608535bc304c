#pragma once
// The little of ENet the game uses: start-up, IPv4 addresses, hosts that take
// only what the game sends, and one game message per packet.
#include <string>
#include <string_view>

#include "game/net_messages.h"

struct _ENetPeer;
struct _ENetHost;

// Counted, so that a server and clients in one process (the tests) share it.
bool transport_initialize();
void transport_deinitialize();

// A numeric IPv4 address ("a.b.c.d") in ENet's host field; false when it does not parse.
bool parse_ipv4_address(std::string_view text, u32* host);
// "a.b.c.d:port".
std::string describe_address(u32 host, u16 port);
std::string describe_peer(const _ENetPeer* peer);

// The per-tick traffic (states, inputs) is unreliable and sequenced on its own
// channel, as a newer state replaces a lost one; the one-off announcements (a
// client's own id, opponents coming and going, hits, names and scores) go
// reliably on another, so that a resent announcement never holds the states back. A state that overtakes its
// player's announcement is dropped by the reader.
constexpr u8 NET_CHANNEL_TICKS = 0;
constexpr u8 NET_CHANNEL_RELIABLE = 1;
constexpr size_t NET_CHANNEL_COUNT = 2;
bool net_message_is_reliable(Net_Message_Type type);
// Sends the 128-byte wire form on the message's channel; false when ENet refused it.
bool send_net_message(_ENetPeer* peer, const Net_Message& message);

// Why a server ended a connection; rides on ENet's disconnect so that the client
// can say it. 0 is a plain end (the server stopped, or an old server).
enum class Disconnect_Reason : u32 {
    None = 0,
    Server_Full = 1,
    Too_Many_From_Address = 2,
    Silent = 3,  // nothing came from the client for too long
    Other_Version = 4,  // client and server speak different versions of the messages
};
// The text a client shows for a reason; null for a plain end.
const char* disconnect_reason_text(u32 reason);

// A host made with enet_host_create, told to refuse any packet longer than the
// game's and to hold little for a peer: a peer that sends megabytes costs nothing.
void limit_host_to_game_traffic(_ENetHost* host);
