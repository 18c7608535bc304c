/*
 * Draws the client's match overlay each frame: the names above other players, the scoreboard in
 * the top right corner and the fading hit lines below it. Screen positions come from the own
 * player's last camera in player_game.view. A name is left out when it has faded with distance,
 * projects off screen or sits behind a brush. Each list drawn is also summed up in a string, and
 * it is logged only when that string differs from the one kept in hud_log.
 */
#include "game/match_hud.h"

#include <cmath>
#include <string>

#include "core/log.h"
#include "core/strings.h"
#include "entity/brush_raycast.h"
#include "game/input.h"
#include "game/player.h"
#include "render/draw_requests.h"

namespace {

constexpr f32 MARGIN = 16;
constexpr Color TEXT_COLOR = {0.92f, 0.92f, 0.95f, 1};
constexpr Color OWN_COLOR = {1, 0.82f, 0.25f, 1};

struct Hud_Log {
    std::string panel;  // what the scoreboard showed when it was last logged
    std::string tags;   // the names drawn above players, likewise
};
Hud_Log& hud_log = *new Hud_Log;

// Counts UTF-8 characters, not bytes: continuation bytes (10xxxxxx) are skipped, so a two-byte
// letter counts once.
size_t character_count(std::string_view text) {
    size_t count = 0;
    for (char c : text)
        if ((u8(c) & 0xC0) != 0x80) count += 1;
    return count;
}

// The font is monospaced: columns line up by padding with spaces.
std::string padded(std::string_view text, size_t width) {
    std::string result(text);
    // Text already at or over the width comes back whole and is never cut.
    for (size_t n = character_count(text); n < width; n += 1) result += ' ';
    return result;
}

void log_on_change(std::string* last, const std::string& now, const char* what) {
    if (*last == now) return;
    *last = now;
    // An empty list that follows a non-empty one is logged once, as none.
    log_message("% drawn: %", what, now.empty() ? "(none)" : now);
}

bool visible_from_eye(Vector3 eye, Vector3 point) {
    Vector3 to = point - eye;
    f32 distance = length(to);
    // A point at the eye, or a NaN distance, counts as visible instead of casting a ray with no
    // direction.
    if (!(distance > 0)) return true;
    Raycast_Hits hits = raycast_brushes({eye, to * (1 / distance)}, distance);
    // Only a brush struck strictly between the eye and the point hides it; hits at the point's
    // distance or beyond do not.
    for (const Raycast_Result& hit : hits.results)
        if (hit.distance_along_ray >= 0 && hit.distance_along_ray < distance) return false;
    return true;
}

void draw_name_tags(const Match_Roster& roster) {
    const Player_View& view = player_game.view;
    std::string drawn;
    if (view.valid) {
        for (auto reference : live_players()) {
            const Player_1st_Person* player = get_entity(reference);
            if (!player || player->is_controlled_by_this_instance || !player->client_state) continue;
            const Transform* body = get_entity(player->transform);
            if (!body) continue;
            Vector3 head = body->position + Vector3{0, NAME_TAG_HEIGHT, 0};
            f32 alpha = name_tag_alpha(length(head - view.eye));
            Vector2 at;
            // The cheapest tests run first, so the raycast runs only for tags that would otherwise
            // be drawn.
            if (alpha <= 0 || !project_to_screen(head, &at) || !visible_from_eye(view.eye, head)) continue;
            std::string name = roster_name(roster, player->client_state->player_id);
            draw_overlay_text(name, {at.x - overlay_text_width(name) / 2, at.y}, {TEXT_COLOR.r, TEXT_COLOR.g, TEXT_COLOR.b, alpha});
            drawn += (drawn.empty() ? "" : " | ") + name;
        }
    }
    log_on_change(&hud_log.tags, drawn, "Name tags");
}

// Right-aligned lines from the top right corner down; returns where the next goes.
f32 draw_right_aligned(const std::string& text, f32 y, f32 view_width, Color color) {
    draw_overlay_text(text, {view_width - MARGIN - overlay_text_width(text), y}, color);
    return y + overlay_line_height();
}

f32 draw_scoreboard(const Match_Roster& roster, f32 y, f32 view_width) {
    // Pressed is bit 1, so a key that is held (1) or that went down in this update (3) both show
    // every player.
    bool all = (input.keyboard.key[Key_Oem_3] & Pressed) != 0;
    std::vector<const Roster_Player*> rows = scoreboard_rows(roster, all);
    size_t name_width = 4;
    for (const Roster_Player* row : rows) name_width = std::max(name_width, character_count(row->name));
    std::string logged;
    if (all && !rows.empty()) y = draw_right_aligned(padded("Name", name_width) + "  Hits Taken   RTT", y, view_width, TEXT_COLOR);
    for (const Roster_Player* row : rows) {
        // Full rows hold the name, hits scored, hits taken and round trip, padded to line up under
        // the header. Compact rows hold the name and hits scored.
        std::string text = all ? format("%  %  %  %", padded(row->name, name_width), padded(format("%", row->hits_scored), 4),
                                        padded(format("%", row->hits_taken), 5), padded(format("% ms", row->round_trip_ms), 4))
                               : format("%  %", padded(row->name, name_width), padded(format("%", row->hits_scored), 3));
        y = draw_right_aligned(text, y, view_width, row->player_id == roster.own_id ? OWN_COLOR : TEXT_COLOR);
        logged += format("%% %", logged.empty() ? "" : " | ", row->name, row->hits_scored);
        if (all) logged += format(" % %ms", row->hits_taken, row->round_trip_ms);
    }
    log_on_change(&hud_log.panel, logged, all ? "Full scoreboard" : "Scoreboard");
    return y;
}

}  // namespace

bool project_to_screen(Vector3 point, Vector2* pixel) {
    const Player_View& view = player_game.view;
    Vector4 clip = view.view_projection * Vector4{point.x, point.y, point.z, 1};
    // A point behind the eye or too near its plane gives a w at or below 0.01, and so does a NaN;
    // none of these is projected.
    if (!(clip.w > 0.01f)) return false;
    f32 x = clip.x / clip.w, y = clip.y / clip.w;
    // Points up to 0.2 beyond the edges in normalised coordinates still project, to pixels just
    // outside the view.
    if (std::fabs(x) > 1.2f || std::fabs(y) > 1.2f) return false;
    // Clip space has +Y up; the screen's y grows downwards.
    *pixel = {(x + 1) / 2 * view.view_size.x, (1 - y) / 2 * view.view_size.y};
    return true;
}

// The fade is linear between the two distances: 15 m or less gives 1, 27.5 m gives 0.5, and 40 m
// or more gives 0.
f32 name_tag_alpha(f32 metres) { return clamp(1 - (metres - NAME_TAG_FULL_METRES) / (NAME_TAG_GONE_METRES - NAME_TAG_FULL_METRES), 0, 1); }

void draw_match_hud(Match_Roster* roster, Vector2 view_size, f32 now) {
    draw_name_tags(*roster);
    f32 y = MARGIN + overlay_line_height();
    y = draw_scoreboard(*roster, y, view_size.x) + overlay_line_height() / 2;
    // Expired lines are removed first, so no line is drawn at zero or negative alpha.
    expire_hit_lines(roster, now);
    for (Hit_Line& line : roster->hit_lines) {
        // The last half second fades it out.
        f32 alpha = clamp((HIT_LINE_SECONDS - (now - line.shown_at)) * 2, 0, 1);
        Color color = line.own ? OWN_COLOR : TEXT_COLOR;
        y = draw_right_aligned(line.text, y, view_size.x, {color.r, color.g, color.b, alpha});
        // The drawn flag logs each line once, on the first frame it appears.
        if (!line.drawn) log_message("Hit line drawn: %", line.text);
        line.drawn = true;
    }
}
