#include <gtest/gtest.h>

#include "zuta/ZUTA_string.h"

TEST(ZutaString, EmptyStringIsSharedAndEmpty)
{
    ASSERT_NE(ZUTA_EMPTY_STRING, nullptr);
    EXPECT_EQ(ZUTA_EMPTY_STRING[0], '\0');
}
