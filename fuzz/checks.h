// Properties that fuzz targets check, and the way they fail.
#ifndef VELMARRA_FUZZ_CHECKS_H_
#define VELMARRA_FUZZ_CHECKS_H_

#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "testing/controls.h"

namespace velmarra::fuzz {

// Reports a broken property and aborts, which libFuzzer records as a crash
// together with the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Well-formed UTF-8, as utf8proc's decoder reads it: no stray or missing
// continuation bytes, no overlong forms, no surrogates, nothing above
// U+10FFFF. Written apart from the program's own decoder, which it checks.
inline bool valid_utf8(std::string_view s) {
  auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  const auto size = static_cast<utf8proc_ssize_t>(s.size());
  for (utf8proc_ssize_t i = 0; i < size;) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(bytes + i, size - i, &cp);
    if (n <= 0) return false;
    i += n;
  }
  return true;
}

// True when `s` holds a byte that a terminal would take as a control.
inline bool has_terminal_control(std::string_view s) {
  return velmarra::testing::terminal_control_at(s) != std::string_view::npos;
}

}  // namespace velmarra::fuzz

#endif  // VELMARRA_FUZZ_CHECKS_H_
