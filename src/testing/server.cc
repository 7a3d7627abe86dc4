#include "testing/server.h"

#include <chrono>
#include <stdexcept>

#include "settings.h"
#include "site/fetch.h"
#include "testing/screen.h"

namespace velmarra::testing {

test_server::test_server(const server_identity& identity, int wanted_port)
    : server(identity.cert_file.c_str(), identity.key_file.c_str()) {
  if (!server.is_valid()) throw std::runtime_error("test server: bad certificate");
  // Headers and body go out in separate writes; without this the body waits
  // for the client's delayed acknowledgement, some 40 ms per request.
  server.set_tcp_nodelay(true);
  server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::function<void(const httplib::Request&, httplib::Response&)> handler;
    page found;
    bool known = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back({req.path, req.target, req.get_header_value("User-Agent")});
      if (auto h = handlers_.find(req.path); h != handlers_.end()) {
        handler = h->second;
      } else if (auto p = pages_.find(req.path); p != pages_.end()) {
        found = p->second;
        known = true;
      }
    }
    if (handler) {
      handler(req, res);
    } else if (known) {
      res.status = found.status;
      res.set_content(found.body, found.content_type.c_str());
    } else {
      res.status = 404;
      res.set_content("not found", "text/plain");
    }
  });
  if (wanted_port != 0) {
    if (!server.bind_to_port("127.0.0.1", wanted_port)) {
      throw std::runtime_error("test server: port in use");
    }
    port = wanted_port;
  } else {
    port = server.bind_to_any_port("127.0.0.1");
  }
  if (port <= 0) throw std::runtime_error("test server: cannot bind");
  thread_ = std::thread([this] { server.listen_after_bind(); });
  // stop() only takes effect once the server runs.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

test_server::~test_server() {
  server.stop();
  if (thread_.joinable()) thread_.join();
}

std::string test_server::url() const { return "https://127.0.0.1:" + std::to_string(port); }

void test_server::set(const std::string& path, page p) {
  std::lock_guard<std::mutex> lock(mutex_);
  pages_[path] = std::move(p);
}

void test_server::handle(const std::string& path,
                         std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_[path] = std::move(handler);
}

std::vector<request_record> test_server::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> test_server::targets() {
  std::vector<std::string> out;
  for (const auto& r : requests()) out.push_back(r.target);
  return out;
}

void test_server::clear_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

fetch_outcome fetch_captured(const std::string& url, const fetch_options& options) {
  fetch_outcome o;
  o.written = run_screen({}, [&] { o.text = fetch_page(url, {}, options); }).output;
  return o;
}

std::vector<std::string> program_against(const std::string& url) {
  return {VELMARRA_BINARY, "--site", url, "--ca-bundle", pki().ca_file};
}

void use_site(const std::string& url) {
  base_url = url;
  settings.ca_bundle = pki().ca_file;
}

}  // namespace velmarra::testing
