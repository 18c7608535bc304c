/*
 * Holds what the client knows of the match's players, found by a linear search on id, and the hit
 * lines of the last seconds. A lookup of an unknown id falls back to the default name.
 * scoreboard_rows returns pointers into players, which stay valid only while players is unchanged.
 */
#include "game/match_roster.h"

#include <algorithm>

#include "game/player_names.h"

Roster_Player* roster_player(Match_Roster* roster, u16 id) {
    for (Roster_Player& player : roster->players)
        if (player.player_id == id) return &player;
    // Appending can move the vector's storage, so pointers returned by earlier calls may no longer
    // be valid.
    roster->players.push_back({id, default_player_name(id)});
    return &roster->players.back();
}

void count_roster_hit(Match_Roster* roster, u16 thrower_id, u32 thrower_hits_scored, u16 hit_id, u32 hit_hits_taken) {
    for (Roster_Player& player : roster->players) {
        // The counts are replaced by the server's totals, not added to. Ids the roster lacks are
        // passed over.
        if (player.player_id == thrower_id) player.hits_scored = thrower_hits_scored;
        if (player.player_id == hit_id) player.hits_taken = hit_hits_taken;
    }
}

void remove_roster_player(Match_Roster* roster, u16 id) {
    std::erase_if(roster->players, [&](const Roster_Player& player) { return player.player_id == id; });
}

std::string roster_name(const Match_Roster& roster, u16 id) {
    for (const Roster_Player& player : roster.players)
        if (player.player_id == id) return player.name;
    return default_player_name(id);
}

void add_hit_line(Match_Roster* roster, u16 thrower_id, u16 hit_id, f32 now) {
    // With own_id 0 no line is marked own.
    bool own = roster->own_id != 0 && (thrower_id == roster->own_id || hit_id == roster->own_id);
    roster->hit_lines.push_back({roster_name(*roster, thrower_id) + " hit " + roster_name(*roster, hit_id), now, own});
}

void expire_hit_lines(Match_Roster* roster, f32 now) {
    // A line exactly HIT_LINE_SECONDS old is already removed.
    std::erase_if(roster->hit_lines, [&](const Hit_Line& line) { return now - line.shown_at >= HIT_LINE_SECONDS; });
}

std::vector<const Roster_Player*> scoreboard_rows(const Match_Roster& roster, bool all) {
    std::vector<const Roster_Player*> rows;
    for (const Roster_Player& player : roster.players) rows.push_back(&player);
    std::sort(rows.begin(), rows.end(), [](const Roster_Player* a, const Roster_Player* b) {
        if (a->hits_scored != b->hits_scored) return a->hits_scored > b->hits_scored;
        return a->player_id < b->player_id;
    });
    // With five players and the own one ranked fourth, the rows are the top three followed by the
    // own one. With the own one ranked second, they are just the top three.
    if (all || rows.size() <= SCOREBOARD_LEADERS) return rows;
    auto own = std::find_if(rows.begin(), rows.end(), [&](const Roster_Player* p) { return p->player_id == roster.own_id; });
    // When the own id is absent, own is end(), which lies past the leaders here, and the end check
    // leaves own_row null.
    bool own_leads = own < rows.begin() + SCOREBOARD_LEADERS;
    const Roster_Player* own_row = own != rows.end() && !own_leads ? *own : nullptr;
    rows.resize(SCOREBOARD_LEADERS);
    if (own_row) rows.push_back(own_row);
    return rows;
}
