// What the saver reads in a response's header values (the engine's
// response_headers): the plain readings of the values it uses. The file
// name of a Content-Disposition is read in file_name.h, a Retry-After in
// retry.h.
#ifndef VELMARRA_SAVING_RESPONSE_H_
#define VELMARRA_SAVING_RESPONSE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmarra {

// The content coding that a Content-Encoding value names, in lower case
// and without the blanks around it; "" for none or "identity".
std::string content_coding(std::string_view content_encoding);

// The length a Content-Length value gives: ASCII digits only, within 64
// bits; std::nullopt for anything else (none sent, a list, a sign).
std::optional<uint64_t> content_length(std::string_view value);

// A Content-Range of bytes: the first and last byte it holds, and the whole
// file's length when the response gives it ("/*" gives none).
struct byte_range {
  uint64_t first = 0;
  uint64_t last = 0;
  std::optional<uint64_t> length;
};

// The range of a "bytes FIRST-LAST/LENGTH" value ("bytes" in any case);
// std::nullopt for anything else: a missing or non-digit number, a number
// beyond 64 bits, LAST before FIRST, a LENGTH not past LAST, anything
// after LENGTH.
std::optional<byte_range> parse_content_range(std::string_view value);

// The validator that a later try sends in If-Range: `etag` when it is strong
// (not "W/..."), else `last_modified`; a value that is empty or not plain
// printable ASCII is not sent back, so "" when neither serves.
std::string strong_validator(std::string_view etag, std::string_view last_modified);

// True when the saved name says the file itself is stored in `coding` (a
// single content coding, lower case): ".gz"/".tgz" for gzip (or x-gzip),
// ".br" for br, ".zst" for zstd, the extension in any case and never the
// whole name. Such bytes are kept as sent, as browsers do, rather than
// unpacked into a file whose name promises a compressed one.
bool name_keeps_coding(std::string_view name, std::string_view coding);

}  // namespace velmarra

#endif  // VELMARRA_SAVING_RESPONSE_H_
