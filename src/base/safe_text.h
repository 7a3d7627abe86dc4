// Text from outside (pages, links, the HTTP client's errors) made safe to
// write: no control sequence reaches the terminal, and a one-line or
// tab-separated output keeps its shape. Every text here is UTF-8.
#ifndef VELMARRA_BASE_SAFE_TEXT_H_
#define VELMARRA_BASE_SAFE_TEXT_H_

#include <string>
#include <string_view>

namespace velmarra {

// Replaces the C0 controls other than tab, line feed and carriage return,
// DEL and the C1 controls with U+FFFD, so that text from outside cannot send
// control sequences to the terminal. REQUIRES: `text` is valid UTF-8.
std::string terminal_safe(std::string_view text);

// As terminal_safe, but tab, line feed and carriage return become U+FFFD
// too: the text stays on one line.
std::string one_line_safe(std::string_view text);

// As one_line_safe, but tab, line feed and carriage return become blanks:
// the text fits one tab-separated field of one line.
std::string field_safe(std::string_view text);

}  // namespace velmarra

#endif  // VELMARRA_BASE_SAFE_TEXT_H_
