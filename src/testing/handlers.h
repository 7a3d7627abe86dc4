// What a test server's handlers use to hold requests back: a gate that the
// test opens, and a count of the requests served at once.
#ifndef VELMARRA_TESTING_HANDLERS_H_
#define VELMARRA_TESTING_HANDLERS_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmarra::testing {

// Holds server handlers back until the test lets them go, so that a server
// that "sends nothing" does not keep the test waiting once the client gave
// up (20 s at most).
struct gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m);
      open = true;
    }
    cv.notify_all();
  }
};

// Counts the requests that a server's handlers serve at once: `peak` is the
// most so far.
struct overlap {
  std::mutex m;
  std::condition_variable cv;
  int now = 0;
  int peak = 0;

  // Holds the calling handler until `wanted` requests have been in at once,
  // or for `longest` at most: long enough for requests that could overlap to
  // do so.
  void hold(int wanted, std::chrono::milliseconds longest) {
    std::unique_lock<std::mutex> lock(m);
    peak = std::max(peak, ++now);
    cv.notify_all();
    cv.wait_for(lock, longest, [&] { return peak >= wanted; });
    --now;
  }
};

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_HANDLERS_H_
