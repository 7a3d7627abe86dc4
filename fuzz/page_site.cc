#include "page_site.h"

#include <httplib.h>
#include <libxml/xmlerror.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "checks.h"
#include "screens/shared.h"
#include "settings/settings.h"
#include "site/engine.h"
#include "testing/listen.h"
#include "testing/screen.h"

namespace velmarra::fuzz {

namespace {

std::mutex page_mutex;
std::string page;

// Runs the site's connections on a few threads of its own, and tells when
// none is left. libFuzzer counts the mallocs and frees of each input (of
// every thread) and takes more mallocs than frees for a possible leak: it
// then runs the input again and has LeakSanitizer scan the whole process,
// which costs many times the input itself. A connection kept from one input
// to the next, or a response that the site frees only after the client has
// read it, would make most inputs look so.
struct connection_queue : httplib::TaskQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::list<std::function<void()>> waiting;
  int unfinished = 0;  // waiting or running
  bool stopping = false;
  std::vector<std::thread> workers;

  connection_queue() {
    // More than one, so that a second connection never waits for the first
    // to close.
    for (int i = 0; i < 4; ++i) workers.emplace_back([this] { work(); });
  }
  connection_queue(const connection_queue&) = delete;
  connection_queue& operator=(const connection_queue&) = delete;
  ~connection_queue() override { shutdown(); }

  void enqueue(std::function<void()> task) override {
    std::lock_guard<std::mutex> lock(mutex);
    waiting.push_back(std::move(task));
    ++unfinished;
    changed.notify_all();
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      changed.notify_all();
    }
    for (auto& worker : workers) {
      if (worker.joinable()) worker.join();
    }
  }
  void wait_until_idle() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return unfinished == 0; });
  }
  void work() {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
      changed.wait(lock, [this] { return stopping || !waiting.empty(); });
      if (waiting.empty()) return;
      {
        std::function<void()> task = std::move(waiting.front());
        waiting.pop_front();
        lock.unlock();
        task();
      }
      lock.lock();
      --unfinished;
      changed.notify_all();
    }
  }
};

std::atomic<connection_queue*> connections{nullptr};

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
    testing::set_listen_options(server);
    // An input's fetches share one connection, which the input closes.
    server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
    server.set_keep_alive_timeout(24 * 60 * 60);
    server.new_task_queue = [] {
      auto* queue = new connection_queue;
      connections = queue;
      return queue;
    };
    server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(page_mutex);
      // Not a text type, so the server sends it uncompressed.
      res.set_content(page, "application/octet-stream");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) fail("cannot bind the fuzz site");
    static std::thread thread([] { server.listen_after_bind(); });
    thread.detach();
    while (!server.is_running() || connections == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run_settings settings;
    settings.site = "http://127.0.0.1:" + std::to_string(port);
    set_up_screens(settings);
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
  // What the input made is freed before it ends: the connection, on both
  // ends, and libxml2's copy of the last parse error.
  close_connections(screens_engine());
  connections.load()->wait_until_idle();
  xmlResetLastError();
  check(valid_utf8(written), "screen output is valid UTF-8");
  check(!has_terminal_control(written), "screen output holds no terminal control");
}

}  // namespace velmarra::fuzz
