#pragma once
// Physical key positions (SDL scancodes) to the program's virtual-key numbers, so
// the same keys sit under the same fingers on every keyboard layout.
#include "core/types.h"

// 0 for keys the program has no number for.
u32 virtual_key_from_scancode(int scancode);
