// When a broken save is tried again: the waits between tries, the bound on
// a server's Retry-After, and the way of waiting, handed to the saver as a
// plain struct so that a caller (a test) can take the waiting out.
#ifndef VELMARRA_SAVING_RETRY_H_
#define VELMARRA_SAVING_RETRY_H_

#include <array>
#include <functional>

namespace velmarra {

// Waits `seconds` seconds. An ending signal still ends the program at once.
void wait_seconds(int seconds);

struct retry_plan {
  // The waits before the further tries, in seconds; their count is the most
  // breaks in a row that bring no byte a save goes on after.
  std::array<int, 5> delays_s{1, 2, 4, 8, 16};
  // The tries of one save in all, however many bytes each brought, so that a
  // server sending a trickle a try cannot keep a save going for ever.
  int max_tries = 100;
  // A Retry-After longer than this ends the save instead.
  int max_retry_after_s = 60;
  std::function<void(int seconds)> wait = wait_seconds;
};

// True for the statuses that say the server could not answer now and a
// later try may succeed: 408, 429, 500, 502, 503, 504.
bool is_passing_status(long status);

}  // namespace velmarra

#endif  // VELMARRA_SAVING_RETRY_H_
