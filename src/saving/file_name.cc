#include "saving/file_name.h"

#include <array>

#include "base/percent.h"
#include "base/text.h"
#include "base/utf8.h"

namespace velmarra {

namespace {

// The value of an ext-value "charset'language'pct-encoded" as UTF-8, or ""
// when its charset is neither UTF-8 nor ISO-8859-1.
std::string decode_ext_value(std::string_view value) {
  size_t first = value.find('\'');
  if (first == std::string_view::npos) return "";
  size_t second = value.find('\'', first + 1);
  if (second == std::string_view::npos) return "";
  std::string_view charset = trim_blanks(value.substr(0, first));
  std::string bytes = percent_decode(value.substr(second + 1));
  if (iequals(charset, "utf-8") || iequals(charset, "utf8")) return bytes;
  if (!iequals(charset, "iso-8859-1") && !iequals(charset, "latin1")) return "";
  std::string utf8;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (b >> 6));
      utf8 += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return utf8;
}

// A code point that may not appear in a file name.
bool is_unsafe(char32_t c) {
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      break;
  }
  // Controls, and the bidirectional overrides that could make "txt.exe"
  // look like "exe.txt".
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// Blanks (the white space set of trim) and dots at both ends removed.
std::string trim_blanks_and_dots(std::string_view text) {
  std::string out(text);
  while (true) {
    std::string trimmed = trim(out);
    size_t begin = trimmed.find_first_not_of('.');
    if (begin == std::string::npos) return "";
    size_t end = trimmed.find_last_not_of('.');
    trimmed = trimmed.substr(begin, end - begin + 1);
    if (trimmed == out) return out;
    out = std::move(trimmed);
  }
}

// Windows opens a device, whatever the folder, for these names, with or
// without an extension and with blanks before the extension.
bool is_device_name(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  // Compared in ASCII: the locale's case rules (a Turkish dotless i, say)
  // are not those of Windows' device names.
  static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kNames) {
    if (iequals(base, device)) return true;
  }
  if (starts_with_ignoring_case(base, "COM") || starts_with_ignoring_case(base, "LPT")) {
    std::string_view digit = base.substr(3);
    if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
    // Superscript one, two and three count as digits there too.
    if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") return true;
  }
  return false;
}

// The largest length <= max at which `text` can be cut without splitting a
// UTF-8 sequence.
size_t char_boundary(std::string_view text, size_t max) {
  if (max >= text.size()) return text.size();
  while (max > 0 && (static_cast<unsigned char>(text[max]) & 0xC0) == 0x80) --max;
  return max;
}

// Where the extension (the last "." and what follows) begins; npos when
// there is none.
size_t extension_start(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

// Extensions longer than this are not kept whole when a name is cut.
constexpr size_t kMaxExtensionBytes = 32;

// `name` cut to at most `max` bytes, the extension kept when it is short.
std::string cut_name(std::string_view name, size_t max) {
  if (name.size() <= max) return std::string(name);
  size_t dot = extension_start(name);
  if (dot != std::string_view::npos && name.size() - dot <= kMaxExtensionBytes) {
    std::string_view ext = name.substr(dot);
    std::string_view stem = name.substr(0, dot);
    return std::string(stem.substr(0, char_boundary(stem, max - ext.size()))) + std::string(ext);
  }
  return std::string(name.substr(0, char_boundary(name, max)));
}

}  // namespace

std::string disposition_file_name(std::string_view header) {
  std::string filename;
  std::string filename_ext;
  bool have_filename = false;
  bool have_ext = false;
  size_t i = 0;
  while (i < header.size()) {
    // One item: a name, optionally "=" and a token or a quoted string.
    size_t name_end = i;
    while (name_end < header.size() && header[name_end] != '=' && header[name_end] != ';') {
      ++name_end;
    }
    std::string_view name = trim_blanks(header.substr(i, name_end - i));
    i = name_end;
    std::string value;
    if (i < header.size() && header[i] == '=') {
      ++i;
      while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
      if (i < header.size() && header[i] == '"') {
        for (++i; i < header.size() && header[i] != '"'; ++i) {
          if (header[i] == '\\' && i + 1 < header.size()) ++i;
          value += header[i];
        }
        while (i < header.size() && header[i] != ';') ++i;  // past the closing quote
      } else {
        size_t end = header.find(';', i);
        if (end == std::string_view::npos) end = header.size();
        value = std::string(trim_blanks(header.substr(i, end - i)));
        i = end;
      }
    }
    if (i < header.size()) ++i;  // the ";"
    if (iequals(name, "filename*") && !have_ext) {
      have_ext = true;
      filename_ext = decode_ext_value(value);
    } else if (iequals(name, "filename") && !have_filename) {
      have_filename = true;
      filename = value;
    }
  }
  return filename_ext.empty() ? filename : filename_ext;
}

std::string address_file_name(std::string_view url) {
  url = url.substr(0, url.find('#'));
  url = url.substr(0, url.find('?'));
  size_t scheme = url.find("://");
  size_t path = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (path == std::string_view::npos) return "";
  return percent_decode(url.substr(url.rfind('/') + 1));
}

std::string safe_file_name(std::string_view name) {
  std::string text = to_utf8(name);
  std::string mapped;
  mapped.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    utf8_char c = decode_utf8(text, at);
    if (is_unsafe(c.code)) {
      mapped += '_';
    } else {
      mapped.append(text, at, c.size);
    }
    at += c.size;
  }
  // The trim, the device rule and the empty rule look at the name as it is
  // after the cut: a cut can leave blanks or dots at its end, and those can
  // have been all that kept a device name ("CON" and 200 blanks and "x").
  std::string safe =
      trim_blanks_and_dots(cut_name(trim_blanks_and_dots(mapped), max_file_name_bytes));
  if (safe.empty()) return "download";
  if (!is_device_name(safe)) return safe;
  // The "_" needs a byte; the cut to make room keeps the name's first
  // character, so the result is neither empty nor a device name.
  std::string marked = "_";
  marked += trim_blanks_and_dots(cut_name(safe, max_file_name_bytes - 1));
  return marked;
}

std::string download_file_name(std::string_view content_disposition, std::string_view final_url) {
  std::string name = disposition_file_name(content_disposition);
  if (trim_blanks_and_dots(name).empty()) name = address_file_name(final_url);
  return safe_file_name(name);
}

std::string numbered_file_name(std::string_view name, int n) {
  size_t dot = extension_start(name);
  if (dot != std::string_view::npos && name.size() - dot > kMaxExtensionBytes) {
    dot = std::string_view::npos;
  }
  std::string_view stem = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::string suffix = " (" + std::to_string(n) + ")" + std::string(ext);
  if (stem.size() + suffix.size() > max_file_name_bytes) {
    stem = stem.substr(0, char_boundary(stem, max_file_name_bytes - suffix.size()));
  }
  return std::string(stem) + suffix;
}

}  // namespace velmarra
