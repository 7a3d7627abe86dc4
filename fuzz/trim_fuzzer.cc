// trim, together with the UTF-8 decoding that comes before it and the
// terminal-safe form that comes after it, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/safe_text.h"
#include "base/text.h"
#include "base/utf8.h"
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmarra;
  using fuzz::check;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)trim(bytes);  // raw bytes must not hurt either

  const std::string text = to_utf8(bytes);
  check(fuzz::valid_utf8(text), "to_utf8 yields valid UTF-8");
  check(to_utf8(text) == text, "valid UTF-8 passes unchanged");

  const std::string trimmed = trim(text);
  check(text.find(trimmed) != std::string::npos, "trim yields a part of its text");
  check(trim(trimmed) == trimmed, "trim is idempotent");
  check(trim("\t \u3000\u00a0\u2028\x1c" + text + "\u205f\u0085\x1f\r\n") == trimmed,
        "white space at the ends is all removed");
  check(fuzz::valid_utf8(trimmed), "trim keeps UTF-8 valid");

  const std::string safe = terminal_safe(text);
  check(fuzz::valid_utf8(safe), "terminal_safe keeps UTF-8 valid");
  check(!fuzz::has_terminal_control(safe), "terminal_safe leaves no control");
  if (!fuzz::has_terminal_control(text)) check(safe == text, "safe text passes unchanged");
  return 0;
}
