// The list notation of download labels on arbitrary texts: it never writes
// a character that does not print (but the blank), and reading the notation
// back gives the texts as decoded from UTF-8.
#include <fuzzer/FuzzedDataProvider.h>
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "checks.h"

namespace {

using velmarra::fuzz::check;

void append_utf8(std::string& out, int32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Reads `n` lower-case hexadecimal digits at s[i].
std::optional<int32_t> read_hex(const std::string& s, size_t i, size_t n) {
  if (i + n > s.size()) return std::nullopt;
  int32_t v = 0;
  for (size_t k = 0; k < n; ++k) {
    char c = s[i + k];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + d;
  }
  return v;
}

// The texts that a notation stands for, or nothing when it is malformed.
std::optional<std::vector<std::string>> read_notation(const std::string& s) {
  std::vector<std::string> texts;
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return std::nullopt;
  size_t i = 1;
  while (i < s.size() - 1) {
    if (!texts.empty()) {
      if (s.compare(i, 2, ", ") != 0) return std::nullopt;
      i += 2;
    }
    char quote = s[i++];
    if (quote != '\'' && quote != '"') return std::nullopt;
    std::string text;
    while (true) {
      if (i >= s.size() - 1) return std::nullopt;
      char c = s[i++];
      if (c == quote) break;
      if (c != '\\') {
        text += c;
        continue;
      }
      char e = s[i++];
      size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
      if (digits > 0) {
        auto cp = read_hex(s, i, digits);
        if (!cp) return std::nullopt;
        append_utf8(text, *cp);
        i += digits;
      } else if (e == 't' || e == 'n' || e == 'r') {
        text += e == 't' ? '\t' : e == 'n' ? '\n' : '\r';
      } else if (e == '\\' || e == quote) {
        text += e;
      } else {
        return std::nullopt;
      }
    }
    texts.push_back(text);
  }
  return texts;
}

// Printable as Python's str.isprintable() has it, from the general
// category's major class: no Other (C*) and no Separator (Z*) but the blank.
bool printable(int32_t cp) {
  if (cp == ' ') return true;
  const char* category = utf8proc_category_string(cp);
  return category[0] != 'C' && category[0] != 'Z';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::string> texts;
  while (provider.remaining_bytes() > 0 && texts.size() < 16) {
    texts.push_back(provider.ConsumeRandomLengthString(256));
  }
  const std::string notation = velmarra::list_notation(texts);
  check(velmarra::fuzz::valid_utf8(notation), "notation is valid UTF-8");
  auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(notation.data());
  for (utf8proc_ssize_t i = 0; i < static_cast<utf8proc_ssize_t>(notation.size());) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(notation.size()) - i, &cp);
    check(n > 0, "notation decodes");
    check(printable(cp), "notation writes only printable characters");
    i += n;
  }
  auto read = read_notation(notation);
  check(read.has_value(), "notation reads back");
  check(read->size() == texts.size(), "notation keeps every text");
  for (size_t k = 0; k < texts.size(); ++k) {
    check((*read)[k] == velmarra::to_utf8(texts[k]), "notation keeps each text whole");
  }
  return 0;
}
