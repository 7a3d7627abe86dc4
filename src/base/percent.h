// Web addresses: which ones the program follows, the percent-encoding of
// bytes in addresses and forms and its decoding, and an address made safe to
// hand to the Windows opener.
#ifndef VELMARRA_BASE_PERCENT_H_
#define VELMARRA_BASE_PERCENT_H_

#include <string>
#include <string_view>

namespace velmarra {

// ASCII letters, digits and "-._~" as they are, every other byte as "%XX".
std::string percent_encode(std::string_view text);

// The form encoding of `text`: as percent_encode, but the blank as "+".
std::string form_encode(std::string_view text);

// "%XX" becomes the byte XX; a "%" that starts no such escape stays.
std::string percent_decode(std::string_view text);

// True for an absolute http or https address (scheme in any case, with
// something after "//").
bool is_web_address(std::string_view url);

// `url` as the Windows opener passes it on, for handlers whose command line
// is built from the link ("%1"): blanks and the other bytes up to U+0020,
// DEL, and " < > ^ | ` are percent-encoded, as is each "%" that is not
// followed by two hex digits. Every "%" of the result thus begins a %XX
// escape; text such as "%EDITOR%2F" stays as it is ("%ED" and "%2F" are
// escapes), so the result is not free of "%NAME%" patterns, and must not be
// put through environment expansion. Other bytes are kept.
std::string opener_safe_url(std::string_view url);

}  // namespace velmarra

#endif  // VELMARRA_BASE_PERCENT_H_
