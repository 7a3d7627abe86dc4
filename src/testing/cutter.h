// A listener on a loopback port that breaks off each TLS handshake, or
// never answers it, for the tests of what such a connection comes to.
#ifndef VELMARRA_TESTING_CUTTER_H_
#define VELMARRA_TESTING_CUTTER_H_

#include <atomic>
#include <thread>

namespace velmarra::testing {

// Takes each connection's first bytes (the TLS client hello) and then ends
// it as `end` says, until it is destroyed.
struct handshake_cutter {
  enum class how {
    reset,   // a TCP reset
    close,   // a plain close, no TLS alert
    alert,   // a fatal TLS alert, as a server with no cipher in common sends
    silent,  // nothing: the connection stays open, unanswered
  };
  explicit handshake_cutter(how end);
  ~handshake_cutter();
  handshake_cutter(const handshake_cutter&) = delete;
  handshake_cutter& operator=(const handshake_cutter&) = delete;

  int fd = -1;
  int port = 0;  // 0 when it could not listen
  std::atomic<int> connections{0};
  std::thread thread;
};

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_CUTTER_H_
