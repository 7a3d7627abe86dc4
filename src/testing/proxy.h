// A real HTTP proxy (tinyproxy) on a loopback port, for the tests of the
// proxy settings. Its log tells which tunnels it opened.
#ifndef VELMARRA_TESTING_PROXY_H_
#define VELMARRA_TESTING_PROXY_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmarra::testing {

struct http_proxy {
  // Starts tinyproxy in a fresh temporary folder and waits until it listens,
  // with `extra_config` (lines of tinyproxy's configuration) added.
  explicit http_proxy(const std::string& extra_config = "");
  ~http_proxy();
  http_proxy(const http_proxy&) = delete;
  http_proxy& operator=(const http_proxy&) = delete;

  // "http://127.0.0.1:PORT".
  std::string url() const;
  // The targets of the CONNECT requests it received ("127.0.0.1:443").
  std::vector<std::string> tunnels() const;

  std::string dir;
  int port = 0;
  pid_t pid = -1;
};

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_PROXY_H_
