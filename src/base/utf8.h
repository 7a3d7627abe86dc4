// UTF-8: the one decoder that every walk over the characters of a text goes
// through, its encoder, and what is built on the decoder alone: making
// arbitrary bytes valid UTF-8 and stepping over characters.
#ifndef VELMARRA_BASE_UTF8_H_
#define VELMARRA_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace velmarra {

// The code point of a sequence that is not well-formed UTF-8.
inline constexpr char32_t invalid_code_point = 0xFFFFFFFF;

// One character decoded from UTF-8.
struct utf8_char {
  // The code point, or invalid_code_point.
  char32_t code;
  // The bytes it takes, at least one: for an invalid sequence, its maximal
  // invalid subpart (a lead byte and the continuation bytes that could still
  // have completed it), which a replacement character stands for.
  size_t size;
};

// Decodes the character that starts at text[at]. Follows the well-formed
// byte ranges of the Unicode standard, so overlong forms, surrogates and
// values past U+10FFFF are invalid. REQUIRES: at < text.size().
utf8_char decode_utf8(std::string_view text, size_t at);

// Appends the UTF-8 of the Unicode scalar value `c` (not a surrogate, at
// most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t c);

// Turns arbitrary bytes into valid UTF-8: each maximal invalid sequence
// becomes one U+FFFD.
std::string to_utf8(std::string_view bytes);

// `text` without its first `n` characters (empty when it has no more). An
// invalid sequence counts as one character.
std::string_view drop_chars(std::string_view text, size_t n);

}  // namespace velmarra

#endif  // VELMARRA_BASE_UTF8_H_
