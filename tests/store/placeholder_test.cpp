// Placeholder until the store tests are written.
#include <gtest/gtest.h>

TEST(Placeholder, Builds) { SUCCEED(); }
