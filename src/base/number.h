// Reading whole numbers that a user or a page writes.
#ifndef VELMARRA_BASE_NUMBER_H_
#define VELMARRA_BASE_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace velmarra {

// Reads `num` as a decimal whole number: optional white space, at most one
// ASCII sign right before the digits, digits of any script (category Nd)
// with single underscores allowed between two digits, optional white space.
// Anything else, and any value beyond the 64-bit range, reads as -1.
int64_t be_int(std::string_view num);

}  // namespace velmarra

#endif  // VELMARRA_BASE_NUMBER_H_
