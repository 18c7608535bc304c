#include "core/tick.h"

u64 current_tick = 0;
u64 frame_count = 0;
bool instance_is_server = true;
App_Mode app_mode = App_Mode::Editor;
