#include "testing/listen.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace velmarra::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

int bind_plain(int fd, int port) {
  sockaddr_in addr = loopback(port);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

// Serves one connection on a port of its own as most servers do (with
// SO_REUSEADDR) and closes it from the server's side first, which leaves
// that side in TIME_WAIT on the port. Returns the port.
int leave_time_wait() {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr = loopback(0);
  socklen_t size = sizeof addr;
  if (bind_plain(listener, 0) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    ::close(listener);
    return -1;
  }
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  int served = -1;
  if (::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    served = ::accept(listener, nullptr, nullptr);
  }
  ::close(listener);
  if (served >= 0) ::close(served);
  char byte = 0;
  bool closed = ::read(client, &byte, 1) == 0;  // the server's FIN
  ::close(client);
  return served >= 0 && closed ? ntohs(addr.sin_port) : -1;
}

TEST(ListenOptions, BindPortHeldInTimeWaitByAnotherServer) {
  int port = leave_time_wait();
  ASSERT_GT(port, 0);
  // The port is held: a socket without reuse options cannot have it.
  int plain = ::socket(AF_INET, SOCK_STREAM, 0);
  int bound = bind_plain(plain, port);
  int error = errno;
  ::close(plain);
  ASSERT_EQ(bound, -1) << "no connection of port " << port << " is in TIME_WAIT";
  ASSERT_EQ(error, EADDRINUSE);

  httplib::Server server;
  set_listen_options(server);
  EXPECT_TRUE(server.bind_to_port("127.0.0.1", port)) << "port " << port;
}

TEST(ListenOptions, PortOfLiveServerStaysRefused) {
  httplib::Server first;
  set_listen_options(first);
  int port = first.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  httplib::Server second;
  set_listen_options(second);
  EXPECT_FALSE(second.bind_to_port("127.0.0.1", port));
}

}  // namespace
}  // namespace velmarra::testing
