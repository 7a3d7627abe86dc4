// The HTTP/2 servers of nghttp2 on loopback ports: nghttpd serving a folder
// of files over TLS, whose verbose log, one entry per frame it sends or
// receives, shows how the requests came in; and nghttpx as an HTTP/2 front
// of a test server, whose access log names the client connection of each
// request.
#ifndef VELMARRA_TESTING_NGHTTPD_H_
#define VELMARRA_TESTING_NGHTTPD_H_

#include <sys/types.h>

#include <string>

#include "testing/tls.h"

namespace velmarra::testing {

// The nghttpd program: found on PATH or in the sbin folders, where Debian's
// nghttp2-server puts it (outside a normal user's PATH). Empty when missing.
std::string nghttpd_program();
// The same for nghttpx (Debian's nghttp2-proxy).
std::string nghttpx_program();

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

// nghttpx in front of the HTTPS server on `backend_port` of 127.0.0.1: TLS
// with `identity` and HTTP/2 (or HTTP/1.1) to the client, each request passed
// on over a backend connection of its own, so that requests in flight at
// once reach the server at once.
struct http2_front {
  // Starts `program` on a free port of 127.0.0.1 and waits until it listens.
  http2_front(const std::string& program, int backend_port,
              const server_identity& identity = pki().good);
  ~http2_front();
  http2_front(const http2_front&) = delete;
  http2_front& operator=(const http2_front&) = delete;

  // "https://127.0.0.1:PORT".
  std::string url() const;
  // Stops it, when still running, and returns its access log: a line a
  // request, "{client port} {HTTP version} {path} {status}".
  std::string stop_and_read_log();

  std::string dir;  // a temporary folder of its own, for the logs
  int port = 0;
  pid_t pid = -1;
};

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_NGHTTPD_H_
