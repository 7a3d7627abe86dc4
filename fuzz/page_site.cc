#include "page_site.h"

#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "checks.h"
#include "site/fetch.h"
#include "testing/screen.h"

namespace velmarra::fuzz {

namespace {

std::mutex page_mutex;
std::string page;

void confine_process() {
  // libcurl takes its proxy from the environment: anything but the site
  // itself goes to a closed loopback port and fails at once.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
    ::setenv(name, "http://127.0.0.1:9", 1);
  }
  ::setenv("no_proxy", "127.0.0.1", 1);
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  // An empty directory as the whole PATH: a chosen download link finds no
  // opener to start.
  auto empty = std::filesystem::temp_directory_path() / "velmarra-fuzz-no-opener";
  std::filesystem::create_directories(empty);
  ::setenv("PATH", empty.c_str(), 1);
}

}  // namespace

void start_site() {
  static const bool started = [] {
    confine_process();
    static httplib::Server server;
    server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(page_mutex);
      // Not a text type, so the server sends it uncompressed.
      res.set_content(page, "application/octet-stream");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) fail("cannot bind the fuzz site");
    static std::thread thread([] { server.listen_after_bind(); });
    thread.detach();
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    base_url = "http://127.0.0.1:" + std::to_string(port);
    return true;
  }();
  (void)started;
}

void serve(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(page_mutex);
  page.assign(bytes);
}

void run_screen(std::initializer_list<std::string_view> commands,
                const std::function<void()>& screen) {
  const std::string written = testing::run_screen(commands, screen).output;
  check(valid_utf8(written), "screen output is valid UTF-8");
  check(!has_terminal_control(written), "screen output holds no terminal control");
}

}  // namespace velmarra::fuzz
