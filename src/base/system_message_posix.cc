#include "base/system_message.h"

namespace velmarra {

std::string system_message(const std::error_code& error) {
  // On POSIX both categories carry errno values.
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return errno_message(error.value());
  }
  return error.message();
}

}  // namespace velmarra
