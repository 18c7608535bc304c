#pragma once
// The little of ENet the game uses: start-up, IPv4 addresses, and one game
// message per packet on channel 0.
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

// The one-off announcements (a client's own id, opponents coming and going) go
// reliably, still in order with the states on channel 0; the per-tick traffic is
// unreliable and sequenced, as a newer state replaces a lost one.
bool net_message_is_reliable(Net_Message_Type type);
// Sends the 128-byte wire form on channel 0; false when ENet refused it.
bool send_net_message(_ENetPeer* peer, const Net_Message& message);
