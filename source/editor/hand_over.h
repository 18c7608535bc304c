#pragma once
// Taking over from the instance a hot reload replaced: its world arrives as the
// folder "_editor_temp_hotreload" beside the levels and its editor state as
// "hot-reload-editor-state.txt". The folder becomes an autosave of its level at once,
// so the work survives this instance failing early; when it cannot be loaded it
// stays there and the level loads as saved.
enum class Hand_Over { None, Resumed, Failed };

Hand_Over resume_hand_over();
