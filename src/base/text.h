// Text helpers every layer uses: number reading, trimming, UTF-8 decoding,
// display widths, ASCII case-insensitive comparison, terminal-safe text and
// the list notation of download labels. Every text here is UTF-8.
#ifndef VELMARRA_BASE_TEXT_H_
#define VELMARRA_BASE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmarra {

// Reads `num` as a decimal whole number: optional white space, at most one
// ASCII sign right before the digits, digits of any script (category Nd)
// with single underscores allowed between two digits, optional white space.
// Anything else, and any value beyond the 64-bit range, reads as -1.
int64_t be_int(std::string_view num);

// Removes white space (including the no-break and ideographic spaces and the
// information separators U+001C..U+001F) from both ends.
std::string trim(std::string_view text);

// Removes blanks and tabs (and nothing else) from both ends.
std::string_view trim_blanks(std::string_view text);

// Whether `a` and `b` are equal, ASCII letters compared without case.
bool iequals(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, ASCII letters compared without case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

// Turns arbitrary bytes into valid UTF-8: each maximal invalid sequence
// becomes one U+FFFD.
std::string to_utf8(std::string_view bytes);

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

// Columns that `text` takes on a terminal (East Asian wide characters two).
int text_columns(std::string_view text);

// The longest start of `text` of whole characters that takes at most
// `columns` columns; it ends before the first invalid byte.
std::string_view cut_to_columns(std::string_view text, int columns);

// True for an absolute http or https address (scheme in any case, with
// something after "//").
bool is_web_address(std::string_view url);

// `url` as the Windows opener passes it on, for handlers whose command line
// is built from the link ("%1"): blanks and the other bytes up to U+0020,
// DEL, and " < > ^ | ` are percent-encoded, as is each "%" that is not
// followed by two hex digits. Every "%" of the result thus begins a %XX
// escape; text such as "%EDITOR%2F" stays as it is ("%ED" and "%2F" are
// escapes), so the result is not free of "%NAME%" patterns, and must not be
// put through environment expansion. Other bytes are kept.
std::string opener_safe_url(std::string_view url);

// `text` without its first `n` characters (empty when it has no more).
std::string_view drop_chars(std::string_view text, size_t n);

// Writes `texts` as a bracketed list of quoted texts: ['a', 'b'].
// Backslashes and the enclosing quote are escaped; tab, line feed and
// carriage return become \t \n \r; other characters that do not print
// (categories Cc Cf Cs Co Cn Zl Zp Zs, but not the blank) become \xNN,
// \uNNNN or \UNNNNNNNN.
std::string list_notation(const std::vector<std::string>& texts);

}  // namespace velmarra

#endif  // VELMARRA_BASE_TEXT_H_
