#pragma once
// The wire form of a game message: exactly 128 bytes, little-endian, written and
// read field by field (never as the in-memory struct). Reading checks the length,
// the kind and that every float is finite, so a packet from the network can only
// become a well-formed message or nothing.
#include <span>

#include "game/net_messages.h"

constexpr size_t NET_MESSAGE_SIZE = 128;
constexpr u8 NET_MESSAGE_TYPE_COUNT = 17;  // kinds 0 .. 16
// Whether this build reads a kind: every kind below the count but 13.
bool net_message_type_is_known(u8 kind);

// Writes the fields of `message.type` (and the header); every other byte is 0.
void write_net_message(const Net_Message& message, u8 (&bytes)[NET_MESSAGE_SIZE]);
// False (and `message` untouched) when the packet is not 128 bytes, names no
// known kind, carries a NaN or infinite float in its kind's fields, or a name
// length beyond the bytes a name has.
bool read_net_message(std::span<const u8> bytes, Net_Message* message);
