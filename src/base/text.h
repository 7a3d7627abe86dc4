// Text helpers every layer uses: white space and trimming, lines, ASCII
// case-insensitive comparison, display widths and the list notation of
// download labels. Every text here is UTF-8.
#ifndef VELMARRA_BASE_TEXT_H_
#define VELMARRA_BASE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmarra {

// Whether `c` is white space: tab to carriage return, U+0085 and the
// characters of categories Zs, Zl and Zp (the blank, the no-break spaces, the
// ideographic space...).
bool is_white_space(char32_t c);

// `text` without white space (including the no-break and ideographic
// spaces and the information separators U+001C..U+001F) at either end.
std::string_view trim_view(std::string_view text);

// trim_view's text as a string of its own.
std::string trim(std::string_view text);

// Removes blanks and tabs (and nothing else) from both ends.
std::string_view trim_blanks(std::string_view text);

// `text` with its ASCII capital letters made small.
std::string ascii_lower(std::string text);

// Whether `a` and `b` are equal, ASCII letters compared without case.
bool iequals(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, ASCII letters compared without case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

// Whether `text` ends with `suffix`, ASCII letters compared without case.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix);

// Calls `line` with each line of `text`, without its line end: a line ends
// at LF, CR LF or a lone CR.
template <typename F>
void for_each_line(std::string_view text, F&& line) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    line(text.substr(at, end - at));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    at = end + 1;
  }
}

// Columns that `text` takes on a terminal (East Asian wide characters two,
// each byte of an invalid sequence one).
int text_columns(std::string_view text);

// The longest start of `text` of whole characters that takes at most
// `columns` columns; it ends before the first invalid byte.
std::string_view cut_to_columns(std::string_view text, int columns);

// Writes `texts` as a bracketed list of quoted texts: ['a', 'b'].
// Backslashes and the enclosing quote are escaped; tab, line feed and
// carriage return become \t \n \r; other characters that do not print
// (categories Cc Cf Cs Co Cn Zl Zp Zs, but not the blank) become \xNN,
// \uNNNN or \UNNNNNNNN.
std::string list_notation(const std::vector<std::string>& texts);

// The number of characters to insert, delete or replace to turn `a` into
// `b` (Levenshtein), each invalid byte sequence counting as one character.
// Stops counting once the distance is sure to exceed `max`, returning
// max + 1.
size_t edit_distance(std::string_view a, std::string_view b, size_t max);

}  // namespace velmarra

#endif  // VELMARRA_BASE_TEXT_H_
