// GB18030 through the platform's own converter: iconv on POSIX, code page
// 54936 on Windows. Strict both ways: a sequence the converter does not read
// fails the whole text, it is never replaced.
#ifndef VELMARRA_BOOKS_GB18030_H_
#define VELMARRA_BOOKS_GB18030_H_

#include <string>
#include <string_view>

namespace velmarra {

// Whether the platform converts GB18030 at all. Windows always does; Wine
// (8.0) has no code page 54936, and there every conversion below fails.
bool gb18030_available();

// Appends the UTF-8 of the GB18030 `bytes` to *out. False, with *out
// unspecified, when a sequence is invalid, unassigned or cut off at the end.
bool gb18030_to_utf8(std::string_view bytes, std::string* out);

// Appends the GB18030 of the UTF-8 `text` to *out. REQUIRES: `text` is
// well-formed UTF-8. False only when the converter fails.
bool utf8_to_gb18030(std::string_view text, std::string* out);

}  // namespace velmarra

#endif  // VELMARRA_BOOKS_GB18030_H_
