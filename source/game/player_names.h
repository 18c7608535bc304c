#pragma once
// The rules a player's name follows wherever it comes from: the server applies
// them to what a client asks for, and a client again to what it is told, so no
// byte reaches a screen or a log unchecked.
#include <string>
#include <string_view>
#include <vector>

#include "game/net_messages.h"

constexpr size_t PLAYER_NAME_MAX_CHARACTERS = 24;

// Valid UTF-8 with every control or formatting character and every invalid byte
// replaced by "?", and the spaces at either end trimmed. Refused (`*cleaned`
// emptied) when nothing but spaces is left or more than 24 characters are.
Player_Name_Refusal clean_player_name(std::string_view wish, std::string* cleaned);
// What a client shows for a refusal.
const char* player_name_refusal_text(Player_Name_Refusal reason);
// `name`, or the first of "name (2)", "name (3)", ... that none of `taken` is.
std::string unique_player_name(const std::string& name, const std::vector<std::string_view>& taken);
// The name a player has before (or without) asking for one.
std::string default_player_name(u16 player_id);

// A Player_Name message for `name`, cut at a character boundary when it is
// longer than a message holds.
Net_Message player_name_message(u16 player_id, std::string_view name);
// The bytes a Player_Name message carries.
std::string_view player_name_of(const Net_Message_Player_Name& message);
