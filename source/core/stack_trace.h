#pragma once
// Text of the calling thread's stack, one frame per line, names demangled.
#include <string>

std::string capture_stack_trace(int frames_to_skip);
