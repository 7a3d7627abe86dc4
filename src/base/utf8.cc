/*
 * Converts between UTF-8 bytes and code points. The walks in to_utf8 and drop_chars advance by the
 * size that decode_utf8 returns, which is at least one even for an invalid sequence, so they end
 * on arbitrary input and agree on what counts as one character. append_utf8 goes the other way and
 * does not check its argument.
 */
#include "base/utf8.h"

namespace velmarra {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+4E2D is written as E4 B8 AD: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

utf8_char decode_utf8(std::string_view text, size_t at) {
  auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {b, 1};
  size_t need = 0;
  char32_t code = 0;
  // The range of the byte after the lead, which is narrower than 80..BF for
  // the leads that could otherwise start an overlong form, a surrogate or a
  // value past U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    code = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    code = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {invalid_code_point, 1};
  }
  // The size includes the lead byte. A byte that does not fit is left for the next call: E4 B8 'x'
  // gives an invalid character of size 2, and 'x' is decoded next.
  size_t size = 1;
  for (; size <= need; ++size) {
    if (at + size >= text.size()) break;
    auto c = static_cast<unsigned char>(text[at + size]);
    if (c < lo || c > hi) break;
    code = (code << 6) | (c & 0x3F);
    // Only the byte right after the lead has a narrowed range.
    lo = 0x80;
    hi = 0xBF;
  }
  if (size == need + 1) return {code, size};
  return {invalid_code_point, size};
}

std::string to_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  size_t run = 0;  // start of the pending run of valid bytes
  while (i < bytes.size()) {
    utf8_char c = decode_utf8(bytes, i);
    if (c.code == invalid_code_point) {
      out.append(bytes.substr(run, i - run));
      out.append(kReplacement);
      run = i + c.size;
    }
    i += c.size;
  }
  // After an invalid sequence at the very end, run equals bytes.size() and this appends nothing.
  out.append(bytes.substr(run));
  return out;
}

std::string_view drop_chars(std::string_view text, size_t n) {
  size_t i = 0;
  for (; i < text.size() && n > 0; --n) i += decode_utf8(text, i).size;
  return text.substr(i);
}

}  // namespace velmarra
