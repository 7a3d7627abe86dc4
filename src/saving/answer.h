// What the saver reads in an answer's header: the header lines it keeps and
// the plain readings of their values. The file name of a Content-Disposition
// is read in file_name.h, a Retry-After in retry.h.
#ifndef VELMARRA_SAVING_ANSWER_H_
#define VELMARRA_SAVING_ANSWER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmarra {

// The header values of one answer that a save uses, "" for those it lacks.
struct answer_headers {
  std::string disposition;  // Content-Disposition, as sent
  std::string etag;
  std::string last_modified;
  std::string content_range;
  std::string content_encoding;  // lower case, "" for none or identity
  std::string retry_after;
};

// Takes one header line, as it came (line end included), into `headers`. A
// status line ("HTTP/...") begins a new answer, after a redirect or a try
// before, and clears them; lines of other headers are passed over.
void read_header_line(answer_headers& headers, std::string_view line);

// The value of header `name` (lower case, with its ":", compared without
// regard to case) in `line`, without the blanks and line end around it;
// std::nullopt when the line is another header.
std::optional<std::string> header_value(std::string_view line, std::string_view name);

// A Content-Range of bytes: the first and last byte it holds, and the whole
// file's length when the answer gives it ("/*" gives none).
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

#endif  // VELMARRA_SAVING_ANSWER_H_
