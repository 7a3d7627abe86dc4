#include "saving/retry.h"

#include <chrono>
#include <thread>

namespace velmarra {

void wait_seconds(int seconds) {
  // The ending signals' handlers remove the unfinished file and end the
  // program from within the sleep.
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

bool is_passing_status(long status) {
  switch (status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

}  // namespace velmarra
