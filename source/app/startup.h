#pragma once
// Program entry: console, logger, greeting, command line, subsystems in their fixed
// order, the main loop, and the editor state on the way out.
#include "core/types.h"

int run_program(int argument_count, char** arguments);
