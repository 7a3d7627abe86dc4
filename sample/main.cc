// velmarra_sample: serves the sample site over HTTPS until Ctrl-C or SIGTERM.
#include <httplib.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>

#include "sample/site.h"
#include "testing/listen.h"

#ifndef VELMARRA_SAMPLE_DATA
#define VELMARRA_SAMPLE_DATA "books.tsv"
#endif

namespace {

constexpr std::string_view usage_text =
    "usage: velmarra_sample --cert FILE --key FILE [--port N] [--host ADDR] [--data FILE]\n"
    "                       [--base-url URL]\n"
    "  --cert FILE  server certificate chain, PEM\n"
    "  --key FILE   the certificate's private key, PEM\n"
    "  --port N     port to listen on (default 18443; 0 picks a free one)\n"
    "  --host ADDR  address to listen on (default 127.0.0.1)\n"
    "  --data FILE  the catalog (default " VELMARRA_SAMPLE_DATA
    ")\n"
    "  --base-url URL  the address its pages link to (default: the one it\n"
    "               listens on), for a relay in front of it\n";

struct server_options {
  std::string cert, key, host = "127.0.0.1", data = VELMARRA_SAMPLE_DATA, base_url;
  int port = 18443;
};

bool parse_options(int argc, char** argv, server_options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return false;
    if (i + 1 >= argc) {
      (void)std::fprintf(stderr, "velmarra_sample: %s needs a value\n", arg.c_str());
      return false;
    }
    std::string value = argv[++i];
    if (arg == "--cert") {
      options->cert = value;
    } else if (arg == "--key") {
      options->key = value;
    } else if (arg == "--host") {
      options->host = value;
    } else if (arg == "--data") {
      options->data = value;
    } else if (arg == "--base-url") {
      options->base_url = value;
    } else if (arg == "--port") {
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) {
        (void)std::fprintf(stderr, "velmarra_sample: bad port %s\n", value.c_str());
        return false;
      }
      options->port = static_cast<int>(port);
    } else {
      (void)std::fprintf(stderr, "velmarra_sample: unknown option %s\n", arg.c_str());
      return false;
    }
  }
  if (options->cert.empty() || options->key.empty()) {
    (void)std::fprintf(stderr, "velmarra_sample: --cert and --key are required\n");
    return false;
  }
  return true;
}

// One line a request: time, client, method, target, status, body size.
void log_request(const httplib::Request& req, const httplib::Response& res) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  (void)std::printf("%s %s %s %s %d %zu\n", stamp, req.remote_addr.c_str(), req.method.c_str(),
                    req.target.c_str(), res.status, res.body.size());
  (void)std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  server_options options;
  if (!parse_options(argc, argv, &options)) {
    (void)std::fwrite(usage_text.data(), 1, usage_text.size(), stderr);
    return 2;
  }
  velmarra::sample::book_catalog catalog;
  std::string err;
  if (!velmarra::sample::load_catalog(options.data, &catalog, &err)) {
    (void)std::fprintf(stderr, "velmarra_sample: %s\n", err.c_str());
    return 1;
  }

  // Ctrl-C and SIGTERM are taken by a waiting thread rather than a handler, so
  // that stopping the server happens outside signal context. They are blocked
  // before the server starts its worker threads, which inherit the mask; the
  // dispositions are reset first because a shell may start a background job
  // with SIGINT ignored, and an ignored signal never reaches sigwait.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::SSLServer server(options.cert.c_str(), options.key.c_str());
  if (!server.is_valid()) {
    (void)std::fprintf(stderr, "velmarra_sample: cannot use certificate %s with key %s\n",
                       options.cert.c_str(), options.key.c_str());
    return 1;
  }
  // Set before binding, which applies them. Without TCP_NODELAY an answer
  // can also wait behind the unacknowledged session tickets for the client's
  // delayed acknowledgement (40 ms).
  velmarra::testing::set_listen_options(server);
  // As web servers do: a connection serves many requests and waits a while
  // for the next.
  server.set_keep_alive_max_count(100);
  server.set_keep_alive_timeout(30);

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    (void)std::fprintf(stderr, "velmarra_sample: cannot listen on %s:%d\n", options.host.c_str(),
                       options.port);
    return 1;
  }
  std::string base_url = options.base_url.empty()
                             ? "https://" + options.host + ":" + std::to_string(port)
                             : options.base_url;
  velmarra::sample::register_site(server, base_url, std::move(catalog));
  server.set_logger(log_request);

  std::atomic<bool> stopping{false};
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    stopping = true;
    server.stop();
  });

  (void)std::printf("Serving the sample site at %s (Ctrl-C stops it)\n", base_url.c_str());
  (void)std::fflush(stdout);
  bool ok = server.listen_after_bind();
  if (!stopping) kill(getpid(), SIGTERM);  // wakes the waiter
  waiter.join();
  (void)std::printf("Stopped.\n");
  return ok || stopping ? 0 : 1;
}
