// Caller bytes made readable in test failures: ESC shows as \e, other control bytes and
// bytes of 128 and above as \xNN.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace grapplon::testing {

std::string visible(std::string_view bytes);

// EXPECT_SENT(actual, expected): equal bytes, shown readably when they differ.
#define EXPECT_SENT(actual, expected) \
  EXPECT_EQ(::grapplon::testing::visible(actual), ::grapplon::testing::visible(expected))
#define ASSERT_SENT(actual, expected) \
  ASSERT_EQ(::grapplon::testing::visible(actual), ::grapplon::testing::visible(expected))

// The ANSI pieces the door builds, for writing expectations.
inline constexpr std::string_view kEsc = "\x1b";
std::string at(int row, int col);  // ESC [ row ; col f
std::string colour(std::string_view front, std::string_view back = "40m");  // ESC front back
inline const std::string kReset = "\x1b[0m";
// What displayText sends an ANSI caller for `text` at (row, col) in one colour.
std::string shown(int row, int col, std::string_view text, std::string_view front, std::string_view back = "40m");

}  // namespace grapplon::testing
