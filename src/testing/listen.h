// How the servers that the project starts (the test server, the sample and
// road sites, the fuzz site, the benchmark servers) listen.
#ifndef VELMARRA_TESTING_LISTEN_H_
#define VELMARRA_TESTING_LISTEN_H_

#include <httplib.h>

namespace velmarra::testing {

// Sets `server` to send each write at once (TCP_NODELAY), as web servers do:
// otherwise a body written after its headers waits for the client's delayed
// acknowledgement, some 40 ms a request on a kept connection. And to bind a
// port that closed connections still hold in TIME_WAIT, another program's
// too (SO_REUSEADDR); cpp-httplib's own SO_REUSEPORT covers only sockets
// that set it as well, and would let two live servers share a port, which
// this keeps refused.
// REQUIRES: called before the server binds.
inline void set_listen_options(httplib::Server& server) {
  server.set_tcp_nodelay(true);
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  });
}

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_LISTEN_H_
