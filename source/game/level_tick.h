#pragma once
// The game's share of the main loop: one level tick advancing every entity that
// moves or sounds in play, and the per-frame camera and drawing of the game.
#include <vector>

#include "core/math.h"
#include "game/input.h"

// Players, particle emitters, snowballs and level sounds, in storage order.
void level_tick(const std::vector<Input_Event>& events);
// Per rendered frame in play: the controlled player's camera, then every entity
// drawn at `alpha` of the way from its last tick to the current one.
void game_frame(f32 alpha, Vector2 view_size, f32 now);
// Leaving play: every sound stops and the snowball ids are forgotten.
void leave_game();
