#pragma once
// The level's sound entities as mixer sources: started in play (once each, or
// again next tick while their clip does not open) and all dropped when the editor
// resumes.
#include "entity/world.h"

// Starts the entity's looping sound unless it runs already; nothing starts while
// no device stream runs (the server role), so nothing is left unmixed.
void start_level_sound_2d(Audio_Source_2D* source);
void start_level_sound_3d(Audio_Source_3D* source);
// Every live sound entity of the world, in storage order.
void start_level_sounds();
// Closes every level sound and drops every source of the mixer, one-shots included.
void stop_level_sounds();
