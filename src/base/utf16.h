// Conversions between UTF-8, the program's text everywhere, and the UTF-16
// of the Windows API. Used by the *_windows.cc files only.
#ifndef VELMARRA_BASE_UTF16_H_
#define VELMARRA_BASE_UTF16_H_

#include <string>
#include <string_view>

namespace velmarra {

std::wstring to_utf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string from_utf16(std::wstring_view wide);

}  // namespace velmarra

#endif  // VELMARRA_BASE_UTF16_H_
