#include "base/number.h"

#include <utf8proc.h>

#include "base/text.h"
#include "base/utf8.h"

namespace velmarra {

namespace {

bool is_digit(char32_t c) {
  return c != invalid_code_point &&
         utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND;
}

// Decimal digits are encoded in runs of ten, zero to nine, and runs that touch
// each other are still whole runs: the value is the position within the run.
int digit_value(char32_t c) {
  int before = 0;
  while (before < 100 && c > static_cast<char32_t>(before) && is_digit(c - before - 1)) ++before;
  return before % 10;
}

}  // namespace

int64_t be_int(std::string_view num) {
  size_t i = 0;
  size_t n = num.size();
  // The character at `at` (invalid_code_point at the end), and in `*next`
  // where the one after it starts.
  auto peek = [&](size_t at, size_t* next) {
    if (at >= n) {
      *next = at;
      return invalid_code_point;
    }
    utf8_char c = decode_utf8(num, at);
    *next = at + c.size;
    return c.code;
  };
  size_t next = 0;
  char32_t c = peek(i, &next);
  while (is_white_space(c)) {
    i = next;
    c = peek(i, &next);
  }
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    i = next;
    c = peek(i, &next);
  }
  if (!is_digit(c)) return -1;

  // The magnitude may reach 2^63 for the most negative value.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t value = 0;
  bool overflow = false;
  while (true) {
    if (is_digit(c)) {
      auto d = static_cast<uint64_t>(digit_value(c));
      if (value > (kLimit - d) / 10) overflow = true;
      if (!overflow) value = value * 10 + d;
      i = next;
      c = peek(i, &next);
    } else if (c == '_') {
      size_t after = 0;
      if (!is_digit(peek(next, &after))) break;
      i = next;
      c = peek(i, &next);
    } else {
      break;
    }
  }
  while (is_white_space(c)) {
    i = next;
    c = peek(i, &next);
  }
  if (i < n || overflow) return -1;
  if (negative) return value == kLimit ? INT64_MIN : -static_cast<int64_t>(value);
  if (value == kLimit) return -1;
  return static_cast<int64_t>(value);
}

}  // namespace velmarra
