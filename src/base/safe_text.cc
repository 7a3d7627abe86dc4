#include "base/safe_text.h"

#include "base/utf8.h"

namespace velmarra {

namespace {

// `text` with the C0 controls (but for tab, line feed and carriage return
// when `keep_line_ends`), DEL and the C1 controls as U+FFFD. Invalid
// sequences are kept as they are.
std::string replace_controls(std::string_view text, bool keep_line_ends) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(text.size());
  size_t run = 0;  // start of the pending run of kept bytes
  for (size_t i = 0; i < text.size();) {
    utf8_char c = decode_utf8(text, i);
    bool line_end = c.code == '\t' || c.code == '\n' || c.code == '\r';
    if ((c.code < 0x20 && !(keep_line_ends && line_end)) || (c.code >= 0x7F && c.code <= 0x9F)) {
      out.append(text.substr(run, i - run));
      out.append(kReplacement);
      run = i + c.size;
    }
    i += c.size;
  }
  out.append(text.substr(run));
  return out;
}

}  // namespace

std::string terminal_safe(std::string_view text) { return replace_controls(text, true); }

std::string one_line_safe(std::string_view text) { return replace_controls(text, false); }

std::string field_safe(std::string_view text) {
  std::string blanked(text);
  for (char& c : blanked) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return replace_controls(blanked, false);
}

}  // namespace velmarra
