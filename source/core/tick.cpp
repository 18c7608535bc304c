/*
 * Holds the tick, frame, instance and mode state every layer reads, and applies a server's tick
 * correction to a client's lead count.
 */
#include "core/tick.h"

u64 current_tick = 0;
u64 frame_count = 0;
bool instance_is_server = true;
App_Mode app_mode = App_Mode::Editor;

s64 follow_tick_adjustment(s64 tick_adjustment, s64* ticks_ahead) {
    s64 moved = 0;
    for (; tick_adjustment < 0; tick_adjustment += 1)
        if (*ticks_ahead > 1) {
            *ticks_ahead -= 1;
            moved -= 1;
        }
    *ticks_ahead += tick_adjustment;
    return moved + tick_adjustment;
}
