// Entry points: category, sub-category and key-code checks, lifecycle and separate contexts.
#include <gtest/gtest.h>

#include "session.h"

TEST(Session, VersionIsFixed) { EXPECT_STREQ(dec_version(), "1.5.3"); }
