#pragma once
// What a client draws of the match over the world: the names above the other
// players, the hit lines and the scoreboard (every player while the grave key is
// held). Each change of what it draws is logged, so that a run can be followed
// from its log.
#include "core/math.h"
#include "game/match_roster.h"

// Names are fully drawn up to this distance and fade out towards the next.
constexpr f32 NAME_TAG_FULL_METRES = 15;
constexpr f32 NAME_TAG_GONE_METRES = 40;
constexpr f32 NAME_TAG_HEIGHT = 2.2f;  // above the feet

// A point of the world on the screen of the own player's last camera (pixels, y
// downwards); false behind the eye.
bool project_to_screen(Vector3 point, Vector2* pixel);
// How strongly a name `metres` away is drawn: 1 near, 0 far.
f32 name_tag_alpha(f32 metres);

// Per frame, after the own player's camera is set.
void draw_match_hud(Match_Roster* roster, Vector2 view_size, f32 now);
