#pragma once
// The desktop's clipboard, as text. Another program (or another instance of this
// one) may own it; reading then waits briefly for the owner's answer.
#include <string>
#include <string_view>

bool set_clipboard_text(std::string_view text);
// False when the clipboard is empty or cannot be read.
bool get_clipboard_text(std::string* text);
