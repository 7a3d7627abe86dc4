// be_int on arbitrary bytes: agrees with a plain reading on ASCII text, and
// keeps its value when white space is added around the text or the digits
// are written in another script.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/number.h"
#include "checks.h"

namespace {

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The number that `s` (ASCII) spells, read the simple way.
int64_t reference(std::string_view s) {
  size_t i = 0;
  size_t n = s.size();
  while (i < n && ascii_space(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= n || !ascii_digit(s[i])) return -1;
  std::string digits;
  while (i < n) {
    if (ascii_digit(s[i])) {
      digits += s[i++];
    } else if (s[i] == '_' && i + 1 < n && ascii_digit(s[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  while (i < n && ascii_space(s[i])) ++i;
  if (i != n) return -1;
  size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  if (digits.size() > 19) return -1;
  unsigned __int128 value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  const unsigned __int128 most_negative = static_cast<unsigned __int128>(1) << 63;
  if (negative) {
    if (value > most_negative) return -1;
    if (value == most_negative) return INT64_MIN;
    return -static_cast<int64_t>(value);
  }
  if (value >= most_negative) return -1;
  return static_cast<int64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using velmarra::be_int;
  using velmarra::fuzz::check;
  std::string_view s(reinterpret_cast<const char*>(data), size);
  const int64_t value = be_int(s);

  check(be_int(" \u3000\u00a0" + std::string(s) + "\u3000\u2029\t") == value,
        "white space around a number changes nothing");

  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  if (ascii) {
    check(value == reference(s), "be_int agrees with the plain reading");
    // The same digits, full-width and Devanagari.
    std::string wide;
    std::string devanagari;
    for (char c : s) {
      if (ascii_digit(c)) {
        wide += "\xEF\xBC";
        wide += static_cast<char>(0x90 + (c - '0'));
        devanagari += "\xE0\xA5";
        devanagari += static_cast<char>(0xA6 + (c - '0'));
      } else {
        wide += c;
        devanagari += c;
      }
    }
    check(be_int(wide) == value, "full-width digits read alike");
    check(be_int(devanagari) == value, "Devanagari digits read alike");
  }
  return 0;
}
