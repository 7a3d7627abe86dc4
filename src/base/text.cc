#include "base/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

namespace velmarra {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there do
// not start one. Follows the well-formed byte ranges of the Unicode standard,
// so overlong forms, surrogates and values past U+10FFFF are rejected; on
// failure, `*consumed` is the length of the maximal invalid subpart.
size_t sequence_length(std::string_view s, size_t i, size_t* consumed) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b < 0x80) {
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    *consumed = 1;
    return 0;
  }
  size_t j = i + 1;
  for (size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) break;
    auto c = static_cast<unsigned char>(s[j]);
    if (c < lo || c > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  if (j - i == need + 1) return need + 1;
  *consumed = j - i;
  return 0;
}

// Decodes the character at s[i] and moves `i` past it; an invalid sequence
// yields kInvalid.
char32_t next_char(std::string_view s, size_t& i) {
  size_t consumed = 0;
  size_t len = sequence_length(s, i, &consumed);
  if (len == 0) {
    i += consumed;
    return kInvalid;
  }
  auto b = static_cast<unsigned char>(s[i]);
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_trimmed(char32_t c) { return is_white_space(c) || (c >= 0x1C && c <= 0x1F); }

bool is_digit(char32_t c) {
  return c != kInvalid &&
         utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND;
}

// Decimal digits are encoded in runs of ten, zero to nine, and runs that touch
// each other are still whole runs: the value is the position within the run.
int digit_value(char32_t c) {
  int before = 0;
  while (before < 100 && c > static_cast<char32_t>(before) && is_digit(c - before - 1)) ++before;
  return before % 10;
}

void append_utf8(std::string& out, char32_t cp) {
  std::array<utf8proc_uint8_t, 4> buf{};
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf.data());
  out.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
}

void append_hex(std::string& out, char letter, char32_t cp, int digits) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  out += '\\';
  out += letter;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

bool is_printable(char32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_ZS:
      return false;
    default:
      return true;
  }
}

void append_quoted(std::string& out, std::string_view text) {
  bool has_single = text.find('\'') != std::string_view::npos;
  bool has_double = text.find('"') != std::string_view::npos;
  char quote = has_single && !has_double ? '"' : '\'';
  out += quote;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = next_char(text, i);
    if (cp == kInvalid) cp = 0xFFFD;
    if (cp == '\\' || cp == static_cast<char32_t>(quote)) {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (is_printable(cp)) {
      append_utf8(out, cp);
    } else if (cp < 0x100) {
      append_hex(out, 'x', cp, 2);
    } else if (cp < 0x10000) {
      append_hex(out, 'u', cp, 4);
    } else {
      append_hex(out, 'U', cp, 8);
    }
  }
  out += quote;
}

// `text` with the C0 controls (but for tab, line feed and carriage return
// when `keep_line_ends`), DEL and the C1 controls as U+FFFD.
std::string replace_controls(std::string_view text, bool keep_line_ends) {
  std::string out;
  out.reserve(text.size());
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    if ((b < 0x20 && !(keep_line_ends && (b == '\t' || b == '\n' || b == '\r'))) || b == 0x7F) {
      len = 1;
    } else if (b == 0xC2 && i + 1 < text.size()) {
      auto c = static_cast<unsigned char>(text[i + 1]);
      if (c >= 0x80 && c <= 0x9F) len = 2;
    }
    if (len == 0) continue;
    out.append(text.substr(run, i - run));
    out.append(kReplacement);
    i += len - 1;
    run = i + 1;
  }
  out.append(text.substr(run));
  return out;
}

}  // namespace

int64_t be_int(std::string_view num) {
  size_t i = 0;
  size_t n = num.size();
  auto peek = [&](size_t at, size_t* next) {
    size_t j = at;
    char32_t c = at < n ? next_char(num, j) : kInvalid;
    *next = j;
    return c;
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

// Only the ends are decoded, so trimming a long text costs no more than its
// white space. A lead byte always starts a character, whatever comes before
// it, so the last character is found by stepping back to one.
std::string trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    if (!is_trimmed(next_char(text, next))) break;
    begin = next;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t lead = end - 1;
    while (lead > begin && end - lead < 4 &&
           (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
      --lead;
    }
    size_t next = lead;
    // Bytes that do not end a whole character are not white space.
    if (!is_trimmed(next_char(text, next)) || next != end) break;
    end = lead;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  size_t run = 0;  // start of the pending run of valid bytes
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t consumed = 0;
    size_t len = sequence_length(bytes, i, &consumed);
    if (len != 0) {
      i += len;
      continue;
    }
    out.append(bytes.substr(run, i - run));
    out.append(kReplacement);
    i += consumed;
    run = i;
  }
  out.append(bytes.substr(run));
  return out;
}

std::string terminal_safe(std::string_view text) { return replace_controls(text, true); }

std::string one_line_safe(std::string_view text) { return replace_controls(text, false); }

std::string field_safe(std::string_view text) {
  std::string blanked(text);
  for (char& c : blanked) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return replace_controls(blanked, false);
}

bool is_web_address(std::string_view url) {
  auto starts = [&](std::string_view scheme) {
    return url.size() > scheme.size() && starts_with_ignoring_case(url, scheme);
  };
  return starts("http://") || starts("https://");
}

std::string_view trim_blanks(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool iequals(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

int text_columns(std::string_view text) {
  int columns = 0;
  utf8proc_ssize_t at = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (at < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t len = utf8proc_iterate(bytes + at, size - at, &cp);
    if (len <= 0) {
      ++columns;
      ++at;
      continue;
    }
    columns += utf8proc_charwidth(cp);
    at += len;
  }
  return columns;
}

std::string_view cut_to_columns(std::string_view text, int columns) {
  int used = 0;
  utf8proc_ssize_t at = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (at < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t len = utf8proc_iterate(bytes + at, size - at, &cp);
    if (len <= 0) break;
    int width = utf8proc_charwidth(cp);
    if (used + width > columns) break;
    used += width;
    at += len;
  }
  return text.substr(0, static_cast<size_t>(at));
}

std::string_view drop_chars(std::string_view text, size_t n) {
  size_t i = 0;
  for (; i < text.size() && n > 0; --n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(i);
}

std::string list_notation(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t k = 0; k < texts.size(); ++k) {
    if (k > 0) out += ", ";
    append_quoted(out, texts[k]);
  }
  out += ']';
  return out;
}

std::string opener_safe_url(std::string_view url) {
  auto is_hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    const bool escape_start =
        c == '%' && i + 2 < url.size() && is_hex(url[i + 1]) && is_hex(url[i + 2]);
    if (c <= 0x20 || c == 0x7F || (c == '%' && !escape_start) ||
        std::string_view("\"<>^|`").find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace velmarra
