#pragma once
// The two on-screen lists drawn over the frame: per-frame debug lines (one per call
// site) and timed notices.
#include "core/call_site.h"
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "core/array.h"
#include "core/math.h"

struct Debug_Message {
    Source_Code_Location location;
    std::string content;
    Color color;
};

struct Display_Message {
    std::string text;
    f32 show_for = 0;
    f32 display_start = 0;
    Color color;
};

struct Screen_Messages {
    f32 now = 0;  // the program's time, set every frame: when a new notice starts
    std::vector<Debug_Message> debug_messages;
    std::vector<Display_Message> display_messages;
};

extern Screen_Messages screen_messages;

Source_Code_Location location_of(Call_Site where);

// Sets the debug line of one call site for the current frame.
void debug_message(std::string_view text, Color color, Source_Code_Location location);
void display_message(std::string_view text, f32 show_for, Color color);
// Ends every notice with this text at once (one shown until further notice).
void end_display_message(std::string_view text);
// Called at the start of every frame.
void clear_debug_messages();
// Drops expired or empty notices (the last entry moves into a removed one's place).
void expire_display_messages(f32 now);
