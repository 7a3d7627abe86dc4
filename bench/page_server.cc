// velmarra_page_server: answers every GET with one generated page over
// HTTPS on 127.0.0.1, so that the whole program can be run on a large page.
//
//   velmarra_page_server --cert FILE --key FILE --port N --kind KIND --bytes N
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pages.h"
#include "testing/listen.h"

namespace {

httplib::SSLServer* running = nullptr;

void on_stop(int) {
  if (running != nullptr) running->stop();
}

}  // namespace

int main(int argc, char** argv) {
  std::string cert, key, kind_name = "search";
  int port = 0;
  size_t bytes = 10 << 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    std::string value = argv[i + 1];
    if (arg == "--cert") {
      cert = value;
    } else if (arg == "--key") {
      key = value;
    } else if (arg == "--port") {
      port = std::atoi(value.c_str());
    } else if (arg == "--kind") {
      kind_name = value;
    } else if (arg == "--bytes") {
      bytes = std::strtoull(value.c_str(), nullptr, 10);
    }
  }
  velmarra::bench::page_kind kind;
  if (cert.empty() || key.empty() || port <= 0 || !velmarra::bench::kind_of(kind_name, &kind)) {
    std::fprintf(stderr,
                 "usage: velmarra_page_server --cert FILE --key FILE --port N "
                 "[--kind search|latest|rank|home|download] [--bytes N]\n");
    return 2;
  }
  const std::string page = velmarra::bench::make_page(kind, bytes);
  httplib::SSLServer server(cert.c_str(), key.c_str());
  if (!server.is_valid()) {
    std::fprintf(stderr, "velmarra_page_server: cannot use %s and %s\n", cert.c_str(), key.c_str());
    return 1;
  }
  velmarra::testing::set_listen_options(server);
  server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    // A type that cpp-httplib does not compress: compressing 10 MB for
    // every request would take the server seconds, and velmarra reads any
    // body as HTML whatever its type.
    res.set_content(page, "application/octet-stream");
  });
  running = &server;
  std::signal(SIGTERM, on_stop);
  std::signal(SIGINT, on_stop);
  if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "velmarra_page_server: cannot listen on port %d\n", port);
    return 1;
  }
  std::printf("Serving a %zu-byte %s page at https://127.0.0.1:%d\n", page.size(),
              kind_name.c_str(), port);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
