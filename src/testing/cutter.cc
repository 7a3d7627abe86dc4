#include "testing/cutter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace velmarra::testing {

handshake_cutter::handshake_cutter(how end) {
  fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return;
  }
  port = ntohs(addr.sin_port);
  thread = std::thread([this, end] {
    std::vector<int> held;
    while (true) {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) break;  // shut down
      if (end == how::silent) {
        held.push_back(c);
        continue;
      }
      char hello[4096];
      // The whole hello is read first: closing with unread bytes would send
      // a reset instead of a plain close.
      if (::read(c, hello, sizeof hello) > 0) {
        if (end == how::reset) {
          const linger now{1, 0};
          ::setsockopt(c, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        } else if (end == how::alert) {
          const unsigned char alert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 40};
          // Then until the client has read it and hung up.
          if (::write(c, alert, sizeof alert) == sizeof alert) {
            while (::read(c, hello, sizeof hello) > 0) {
            }
          }
        }
      }
      ::close(c);
      ++connections;
    }
    for (const int c : held) ::close(c);
  });
}

handshake_cutter::~handshake_cutter() {
  ::shutdown(fd, SHUT_RDWR);
  if (thread.joinable()) thread.join();
  ::close(fd);
}

}  // namespace velmarra::testing
