#pragma once
// Where in the source a call was made. QM_HERE captures the file and line of the
// place it is written (the column is not tracked).
#include "core/types.h"

struct Call_Site {
    const char* file = "";
    u32 line = 0;
    u32 column = 0;
};

#define QM_HERE (Call_Site{__FILE__, u32(__LINE__), 0})
