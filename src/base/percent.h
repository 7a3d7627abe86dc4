// Percent-encoding of bytes in addresses and forms, and its decoding.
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

}  // namespace velmarra

#endif  // VELMARRA_BASE_PERCENT_H_
