#pragma once
// Facts about this process from the kernel.
#include "core/types.h"

f64 seconds_since_process_start();
f64 resident_mebibytes();
// The display's refresh interval in seconds (1/60 when it cannot be read).
f64 display_refresh_interval();
