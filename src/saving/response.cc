/*
 * Reads single header values without keeping any state, and answers with an empty result where a
 * number, range or validator is not usable. content_length and parse_content_range both rely on
 * read_number, which takes digits off the front of the view so that the caller can check what
 * follows them. name_keeps_coding compares codings exactly, so it needs the lower-case form that
 * content_coding gives.
 */
#include "saving/response.h"

#include "base/text.h"

namespace velmarra {

namespace {

// Reads the ASCII digits at the start of `value` into *out and drops them
// from `value`; false when there are none or they pass 64 bits.
bool read_number(std::string_view& value, uint64_t* out) {
  size_t digits = 0;
  uint64_t n = 0;
  while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
    // Tested before multiplying: n may be at most 1844674407370955160 here, which with a final 9
    // gives 18446744073709551609, the largest number read.
    if (n > (UINT64_MAX - 9) / 10) return false;
    n = n * 10 + static_cast<uint64_t>(value[digits] - '0');
    ++digits;
  }
  value.remove_prefix(digits);
  *out = n;
  return digits > 0;
}

}  // namespace

std::string content_coding(std::string_view content_encoding) {
  const std::string coding = ascii_lower(std::string(trim_blanks(content_encoding)));
  return coding == "identity" ? "" : coding;
}

std::optional<uint64_t> content_length(std::string_view value) {
  uint64_t length = 0;
  if (!read_number(value, &length) || !value.empty()) return std::nullopt;
  return length;
}

std::optional<byte_range> parse_content_range(std::string_view value) {
  auto number = [&value](uint64_t* out) { return read_number(value, out); };
  byte_range range;
  if (!starts_with_ignoring_case(value, "bytes ")) return std::nullopt;
  value.remove_prefix(6);
  if (!number(&range.first) || !value.starts_with('-')) return std::nullopt;
  value.remove_prefix(1);
  if (!number(&range.last) || range.last < range.first || !value.starts_with('/')) {
    return std::nullopt;
  }
  value.remove_prefix(1);
  if (value == "*") return range;
  uint64_t total = 0;
  // Positions count from 0, so a last byte of 100 needs a length of at least 101.
  if (!number(&total) || !value.empty() || total <= range.last) return std::nullopt;
  range.length = total;
  return range;
}

std::string strong_validator(std::string_view etag, std::string_view last_modified) {
  auto printable = [](std::string_view v) {
    for (char c : v) {
      // A byte beyond ASCII is negative where char is signed and above 0x7e where it is not, so
      // one of the two tests rejects it either way.
      if (c < 0x20 || c > 0x7e) return false;
    }
    return !v.empty();
  };
  if (printable(etag) && !etag.starts_with("W/")) return std::string(etag);
  if (printable(last_modified)) return std::string(last_modified);
  return "";
}

bool name_keeps_coding(std::string_view name, std::string_view coding) {
  auto ends_with = [name](std::string_view ext) {
    return name.size() > ext.size() && ends_with_ignoring_case(name, ext);
  };
  if (coding == "gzip" || coding == "x-gzip") return ends_with(".gz") || ends_with(".tgz");
  if (coding == "br") return ends_with(".br");
  if (coding == "zstd") return ends_with(".zst");
  return false;
}

}  // namespace velmarra
