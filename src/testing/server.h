// A real HTTPS server on 127.0.0.1 for tests, serving pages that a test sets,
// recording every request it receives and counting the TLS handshakes made
// with it.
#ifndef VELMARRA_TESTING_SERVER_H_
#define VELMARRA_TESTING_SERVER_H_

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.h"
#include "site/config.h"
#include "site/fetch.h"
#include "testing/tls.h"

namespace velmarra::testing {

// What a test server answers for one path.
struct page {
  std::string body;
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
};

// One received request.
struct request_record {
  std::string path;    // without the query
  std::string target;  // as sent: path and raw query
  std::string user_agent;
  std::string accept_encoding;
  std::string range;     // the Range header
  std::string if_range;  // the If-Range header
  int client_port = 0;   // the client's end of the connection it came on
};

// TLS handshakes that a server completed.
struct handshake_count {
  int full = 0;
  int resumed = 0;  // from a session of an earlier connection
};

// Counts the TLS handshakes that `server` completes on its threads, from
// construction on. Outlives the server's connections.
struct handshake_counter {
  explicit handshake_counter(httplib::SSLServer& server);
  handshake_counter(const handshake_counter&) = delete;
  handshake_counter& operator=(const handshake_counter&) = delete;

  handshake_count counts();
  // The counts once `full` full handshakes are completed, or after 20 s:
  // the server's side of a handshake may end after the client's has.
  handshake_count after_full(int full);
  void add(bool resumed);  // called from the TLS library

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  handshake_count counts_;
};

// Serves `pages` by path (404 for others) over HTTPS with `identity`, on an
// ephemeral port of 127.0.0.1 (or `port` when non-zero), from a thread of its
// own. It keeps a connection open for the next request for `keep_alive_seconds`
// and 100 requests. Stops when destroyed.
struct test_server {
  explicit test_server(const server_identity& identity = pki().good, int port = 0,
                       int keep_alive_seconds = 5);
  ~test_server();
  test_server(const test_server&) = delete;
  test_server& operator=(const test_server&) = delete;

  // "https://127.0.0.1:PORT".
  std::string url() const;

  void set(const std::string& path, page p);
  // Handles `path` with a handler of the test's own.
  void handle(const std::string& path,
              std::function<void(const httplib::Request&, httplib::Response&)> handler);

  std::vector<request_record> requests();
  // The targets of all requests, in order.
  std::vector<std::string> targets();
  void clear_requests();
  // How many connections the requests so far came on.
  size_t connections();
  handshake_count handshakes() { return handshakes_.counts(); }
  handshake_count handshakes_after_full(int full) { return handshakes_.after_full(full); }

  httplib::SSLServer server;
  int port = 0;

 private:
  std::mutex mutex_;
  std::map<std::string, page> pages_;
  std::map<std::string, std::function<void(const httplib::Request&, httplib::Response&)>> handlers_;
  std::vector<request_record> requests_;
  handshake_counter handshakes_{server};
  std::thread thread_;
};

// A file as a download server keeps it, and how it answers the requests
// for it, one answer a request in order.
struct file_answer {
  int status = 0;                // 0: the file (206 for a Range that If-Range allows, else 200)
  size_t cut_after = SIZE_MAX;   // body bytes sent before the connection is closed
  size_t part_bytes = SIZE_MAX;  // a 206 holds at most these bytes, complete
  size_t part_shift = 0;         // a 206 starts this many bytes after the byte asked
  bool change = false;           // the file is replaced by its next version first
  std::string retry_after = "";  // sent with a status
  bool ignore_if_range = false;  // a Range is honoured whatever If-Range names
  bool overlong = false;         // a 206 holds the whole file under its Content-Range
  size_t part_sends = SIZE_MAX;  // a 206 ends cleanly after these bytes of the range it names
  bool untold_length = false;    // sent chunked, no length told: a 206's total is "*"
};
struct served_file {
  // Its versions: the body and the validators sent with it ("" for none).
  struct version {
    std::string body{};
    std::string etag{};
    std::string last_modified{};
  };
  std::vector<version> versions{};
  std::vector<file_answer> answers{};  // after the last, the file itself
};
// Serves `file` at `path`: a Range is honoured only with an If-Range that
// equals the version's strong ETag or its Last-Modified (unless the answer
// ignores If-Range).
void serve_download_file(test_server& server, const std::string& path, served_file file);

// What one fetch_page gave, and the lines it wrote on the screen.
struct fetch_outcome {
  std::optional<std::string> text;
  std::string written;
};

// Fetches `url` with fetch_page, as a screen does, and takes what it writes
// from the screen.
fetch_outcome fetch_captured(const std::string& url, const fetch_options& options = {});

// The site configuration of a test: the tests' CA trusted, no proxy set.
site_config trusting_tests();

// The run's settings for the site at `url`, trusting the tests' CA.
run_settings settings_for(const std::string& url);

// Sets up the screens (set_up_screens) for the site at `url`, trusting the
// tests' CA.
void use_site(const std::string& url);

// The command line that runs the program against the site at `url`,
// trusting the tests' CA.
std::vector<std::string> program_against(const std::string& url);

// A test server that the screens are set up for, for the screen tests.
struct test_site {
  test_site() { use_site(server.url()); }
  test_server server;
};

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_SERVER_H_
