#include <gtest/gtest.h>

#include "core/strings.h"

TEST(Float_Notation, Examples) {
    EXPECT_EQ(format_float(0.5), "0.5");
}
