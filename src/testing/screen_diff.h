// Compares what the screens wrote with what they should have written, and
// shows a difference as a reader would look for it: the lines that differ
// with a few around them, the Chinese as text, each clear() as one line.
#ifndef VELMARRA_TESTING_SCREEN_DIFF_H_
#define VELMARRA_TESTING_SCREEN_DIFF_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velmarra::testing {

// What clear() writes stands for itself in a difference as this line.
inline constexpr std::string_view kClearMark = "⟪clear⟫";

// The lines in which `actual` and `expected` differ, as a unified diff ("-"
// a line of `expected` only, "+" one of `actual` only, "  " one of both),
// with up to three lines of both around each run of differing lines and at
// most 30 lines of difference in all. A run of line feeds that holds what
// clear() writes shows as kClearMark, the line feeds it does not take before
// it, and more than three empty lines in a row as one line that counts them;
// control characters and bytes that are not UTF-8 show as "\xNN" ("\t",
// "\r" as such), and blanks at the end of a line as "␠". Empty when the two
// are the same.
std::string screen_diff(std::string_view actual, std::string_view expected);

// For EXPECT_PRED_FORMAT2: success when the two transcripts are the same,
// else a failure that names both expressions and shows their screen_diff.
::testing::AssertionResult same_screen(const char* actual_expression,
                                       const char* expected_expression, std::string_view actual,
                                       std::string_view expected);

}  // namespace velmarra::testing

// EXPECT_EQ for two transcripts of the screens, with a readable failure.
#define EXPECT_SCREEN_EQ(actual, expected) \
  EXPECT_PRED_FORMAT2(::velmarra::testing::same_screen, actual, expected)

#endif  // VELMARRA_TESTING_SCREEN_DIFF_H_
