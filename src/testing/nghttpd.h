// nghttpd, the HTTP/2 server of nghttp2, serving a folder of files over TLS
// on a loopback port. Its verbose log, one entry per frame it sends or
// receives, shows how the requests came in.
#ifndef VELMARRA_TESTING_NGHTTPD_H_
#define VELMARRA_TESTING_NGHTTPD_H_

#include <sys/types.h>

#include <string>

#include "testing/tls.h"

namespace velmarra::testing {

// The nghttpd program: found on PATH or in the sbin folders, where Debian's
// nghttp2-server puts it (outside a normal user's PATH). Empty when missing.
std::string nghttpd_program();

struct nghttpd_server {
  // Starts `program` serving the files of `docs` ("/" is docs/index.html)
  // with `identity`, on a free port of 127.0.0.1, and waits until it listens.
  nghttpd_server(const std::string& program, const std::string& docs,
                 const server_identity& identity = pki().good);
  ~nghttpd_server();
  nghttpd_server(const nghttpd_server&) = delete;
  nghttpd_server& operator=(const nghttpd_server&) = delete;

  // "https://127.0.0.1:PORT".
  std::string url() const;
  // Stops the server, when still running, and returns everything it wrote.
  std::string stop_and_read_log();

  std::string dir;  // a temporary folder of its own, for the log
  int port = 0;
  pid_t pid = -1;
};

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_NGHTTPD_H_
