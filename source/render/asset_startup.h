#pragma once
// The built-in assets, made once the pipelines exist.

// Default and blockout textures, the white texture, the built-in sprites and the
// game's meshes, into `default_assets`. Run after the pipelines.
void startup_assets();
