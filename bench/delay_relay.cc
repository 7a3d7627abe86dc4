// A TCP relay on loopback that adds a round trip: each chunk is held for half
// the round trip in each direction, and what a client sends is held a further
// round trip after it connects, as a TCP handshake over that link would take.
// For the latency benchmark (this kernel has no netem); it ends by itself
// after --seconds.
//
// With --cut-every BYTES it also breaks each connection, closing both of
// its sides, once that many bytes have gone from the server to the client
// on it (for the resume benchmark). When it ends (on SIGTERM, SIGINT or its
// time running out) it prints "relayed=B connections=C": the bytes it sent
// from servers to clients in all and the connections it accepted.
//
// With --log FILE it writes a line for every chunk it reads, when it reads
// it: "CONNECTION up|down MS BYTES" (up: from the client; MS since the relay
// started; BYTES 0: that side closed), from which the rounds of requests on a connection and the
// client's own time between an answer and its next request can be read.
//
//   velmarra_delay_relay --target-port N [--rtt-ms MS] [--cut-every BYTES]
//                        [--port N] [--seconds S] [--log FILE]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

struct chunk {
  clock_type::time_point due;
  std::string data;  // empty: the sender closed its side
};

// Bytes sent from servers to clients, and connections accepted, in all.
std::atomic<uint64_t> relayed{0};
std::atomic<uint64_t> connections{0};

// The chunk log (--log), line-buffered: nothing is lost when the relay ends
// from a signal.
FILE* chunk_log = nullptr;
std::mutex chunk_log_mutex;
const clock_type::time_point relay_start = clock_type::now();

// One side of one connection, for the chunk log.
struct side {
  uint64_t connection;
  const char* direction;  // "up" or "down"
};

void log_chunk(const side& s, clock_type::time_point at, ssize_t bytes) {
  if (chunk_log == nullptr || bytes < 0) return;
  const double ms = std::chrono::duration<double, std::milli>(at - relay_start).count();
  std::lock_guard<std::mutex> lock(chunk_log_mutex);
  (void)std::fprintf(chunk_log, "%llu %s %.1f %zd\n", static_cast<unsigned long long>(s.connection),
                     s.direction, ms, bytes);
}

// Writes the totals and ends the program; safe in a signal handler.
void report_and_exit(int) {
  char line[96];
  size_t n = 0;
  auto put = [&](const char* text) {
    while (*text != '\0') line[n++] = *text++;
  };
  auto put_number = [&](uint64_t v) {
    char digits[24];
    size_t k = 0;
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (k > 0) line[n++] = digits[--k];
  };
  put("relayed=");
  put_number(relayed.load());
  put(" connections=");
  put_number(connections.load());
  put("\n");
  (void)!::write(STDOUT_FILENO, line, n);
  ::_exit(0);
}

// The server-to-client side of one connection, cut after `every` bytes
// (0: never).
struct cutter {
  int client;
  int server;
  uint64_t every;
  uint64_t sent = 0;
};

// Sends `size` bytes to `to`; false when the connection is gone or, for the
// server-to-client side (`cut` set), has just been cut.
bool forward(int to, const char* data, size_t size, cutter* cut) {
  bool cutting = false;
  if (cut != nullptr && cut->every != 0 && size >= cut->every - cut->sent) {
    size = static_cast<size_t>(cut->every - cut->sent);
    cutting = true;
  }
  for (size_t sent = 0; sent < size;) {
    ssize_t n = ::send(to, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
    if (cut != nullptr) {
      cut->sent += static_cast<uint64_t>(n);
      relayed += static_cast<uint64_t>(n);
    }
  }
  if (cutting) {
    ::shutdown(cut->client, SHUT_RDWR);
    ::shutdown(cut->server, SHUT_RDWR);
    return false;
  }
  return true;
}

// One direction of one connection: a reader that stamps each chunk with
// when it may go on, and a writer that sends it then.
struct pipe_state {
  std::mutex m;
  std::condition_variable cv;
  std::deque<chunk> queue;
};

void pump(int from, int to, clock_type::duration delay, clock_type::time_point not_before,
          cutter* cut, side logged) {
  char buffer[65536];
  if (delay == clock_type::duration::zero() && not_before <= clock_type::now()) {
    // No delay: each chunk goes on as it comes, at the pace the receiver takes it.
    for (;;) {
      ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
      log_chunk(logged, clock_type::now(), n);
      if (n <= 0) {
        ::shutdown(to, SHUT_WR);
        return;
      }
      if (!forward(to, buffer, static_cast<size_t>(n), cut)) return;
    }
  }
  auto state = std::make_shared<pipe_state>();
  std::thread writer([state, to, cut] {
    for (;;) {
      chunk c;
      {
        std::unique_lock<std::mutex> lock(state->m);
        state->cv.wait(lock, [&] { return !state->queue.empty(); });
        c = std::move(state->queue.front());
        state->queue.pop_front();
      }
      std::this_thread::sleep_until(c.due);
      if (c.data.empty()) {
        ::shutdown(to, SHUT_WR);
        return;
      }
      if (!forward(to, c.data.data(), c.data.size(), cut)) return;
    }
  });
  for (;;) {
    ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    auto now = clock_type::now();
    log_chunk(logged, now, n);
    chunk c{(now > not_before ? now : not_before) + delay, n > 0 ? std::string(buffer, n) : ""};
    {
      std::lock_guard<std::mutex> lock(state->m);
      state->queue.push_back(std::move(c));
    }
    state->cv.notify_one();
    if (n <= 0) break;
  }
  writer.join();
}

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void no_delay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, target_port = 0, seconds = 600;
  long rtt_ms = 0;
  uint64_t cut_every = 0;
  std::string log_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    long value = std::strtol(argv[i + 1], nullptr, 10);
    if (arg == "--port") {
      port = static_cast<int>(value);
    } else if (arg == "--target-port") {
      target_port = static_cast<int>(value);
    } else if (arg == "--rtt-ms") {
      rtt_ms = value;
    } else if (arg == "--seconds") {
      seconds = static_cast<int>(value);
    } else if (arg == "--cut-every") {
      cut_every = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (arg == "--log") {
      log_path = argv[i + 1];
    }
  }
  if (target_port <= 0 || rtt_ms < 0 || seconds <= 0) {
    (void)std::fprintf(stderr,
                       "usage: velmarra_delay_relay --target-port N [--rtt-ms MS] "
                       "[--cut-every BYTES] [--port N] [--seconds S] [--log FILE]\n");
    return 2;
  }
  if (!log_path.empty()) {
    chunk_log = std::fopen(log_path.c_str(), "w");
    if (chunk_log == nullptr) {
      std::perror("velmarra_delay_relay: --log");
      return 1;
    }
    (void)std::setvbuf(chunk_log, nullptr, _IOLBF, 0);
  }
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGTERM, report_and_exit);
  (void)std::signal(SIGINT, report_and_exit);
  (void)std::signal(SIGALRM, report_and_exit);
  ::alarm(static_cast<unsigned>(seconds));  // the relay never outlives its run

  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("velmarra_delay_relay: listen");
    return 1;
  }
  (void)std::printf("Serving a %ld ms round trip on 127.0.0.1:%d to port %d\n", rtt_ms,
                    ntohs(addr.sin_port), target_port);
  (void)std::fflush(stdout);

  const auto half = std::chrono::microseconds(rtt_ms * 500);
  for (;;) {
    int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    auto accepted = clock_type::now();
    int server = connect_to(target_port);
    if (server < 0) {
      ::close(client);
      continue;
    }
    const uint64_t id = ++connections;
    no_delay(client);
    no_delay(server);
    std::thread([client, server, half, accepted, cut_every, id] {
      cutter down{client, server, cut_every};
      std::thread up(pump, client, server, half, accepted + 2 * half, nullptr, side{id, "up"});
      pump(server, client, half, clock_type::time_point{}, &down, side{id, "down"});
      up.join();
      ::close(client);
      ::close(server);
    }).detach();
  }
}
