#pragma once
// What a client knows of the match: every player's name and hits as the server
// told them, and the hits of the last seconds; the scoreboard and the hit lines
// are drawn from it.
#include <string>
#include <vector>

#include "core/types.h"

constexpr f32 HIT_LINE_SECONDS = 3;
// The compact scoreboard's leaders; the own player is listed below them when it is not one.
constexpr size_t SCOREBOARD_LEADERS = 3;

struct Roster_Player {
    u16 player_id = 0;
    std::string name;
    u32 hits_scored = 0;
    u32 hits_taken = 0;
    u32 round_trip_ms = 0;
};

struct Hit_Line {
    std::string text;  // "NAME hit NAME"
    f32 shown_at = 0;  // game time
    bool own = false;  // the own player threw or was hit
    bool drawn = false;  // logged when first drawn
};

// Main thread only.
struct Match_Roster {
    u16 own_id = 0;
    std::vector<Roster_Player> players;  // in order of arrival
    std::vector<Hit_Line> hit_lines;     // oldest first
};

// The player with `id`, added under its default name when not yet known.
Roster_Player* roster_player(Match_Roster* roster, u16 id);
void remove_roster_player(Match_Roster* roster, u16 id);
// Its name, or the default one of an id the roster does not hold.
std::string roster_name(const Match_Roster& roster, u16 id);
void add_hit_line(Match_Roster* roster, u16 thrower_id, u16 hit_id, f32 now);
// A hit as the server counted it: the thrower's hits and the hit player's, for
// those the roster holds (a thrower may have left since).
void count_roster_hit(Match_Roster* roster, u16 thrower_id, u32 thrower_hits_scored, u16 hit_id, u32 hit_hits_taken);
// Drops the hit lines older than HIT_LINE_SECONDS.
void expire_hit_lines(Match_Roster* roster, f32 now);
// The scoreboard's players: every one (`all`), or the leaders and the own player;
// most hits first, ties by id.
std::vector<const Roster_Player*> scoreboard_rows(const Match_Roster& roster, bool all);
