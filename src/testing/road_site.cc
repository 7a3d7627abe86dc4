// velmarra_road_site: the small site of the Windows road test
// (scripts/windows_road.py), served over HTTPS on 127.0.0.1 with pages
// from the site's page builders. Writes "listening PORT" once it accepts
// connections, then one line per request: the target, the user-agent, the
// accept-encoding and the client's port, parted by tabs. The book page goes
// gzip-compressed whatever the request asked for, and connections are kept as
// a web server keeps them. A search for "星河" finds the book; any other finds
// nothing. Stops on SIGTERM or when its standard input closes.
//   velmarra_road_site --port N --cert FILE --key FILE
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "base/percent.h"
#include "testing/gzip.h"
#include "testing/listen.h"
#include "testing/pages.h"

namespace {

namespace pages = velmarra::pages;
using velmarra::percent_encode;

// One character outside the Basic Multilingual Plane, which the Windows
// console writes as two UTF-16 units.
const std::string title = "星河\U00020000远航";

// A head that declares another encoding than the page's, which the program
// must ignore.
std::string framed(const std::string& body) {
  return "<html><head><meta charset=\"gbk\"></head><body>" + body + "</body></html>";
}

std::map<std::string, std::string> road_pages(const std::string& base) {
  pages::home_page home{{{"玄幻", base + "/sort/1", {{title, "/post/1"}, {"第二本", "/post/2"}}},
                         {"都市", "", {{"城市", "/post/3"}}}},
                        "不显示"};
  pages::book_page book{{title},
                        "小说大小（文件）：12.5 MB<br>不显示<br>\n第一段简介。<br>\u3000\u3000<br>"
                        "\u3000第二段\u3000",
                        "/download/1"};
  // A link with the characters that a command line would take apart, one
  // with environment variables in it, and files to save: named by
  // Content-Disposition, by a device name, and one that comes slowly.
  pages::download_page download{
      "",
      {{"线路一", "https://localhost/a.txt?x=1&amp;y=|^&quot;q"},
       {"线路'二", "https://localhost/b.txt"},
       {"线路三", base + "/files/book?id=1"},
       {"线路四", "https://localhost/%PATH%/x?u=%USERNAME%&amp;p=50%&amp;ok=%41"},
       {"线路五", base + "/files/con.txt"},
       {"线路六", base + "/files/slow.bin"}}};
  // The latest list and the sort list's first page, which only the
  // diagnosis reads.
  return {{"/", framed(pages::home(home))},
          {"/map.html", framed(pages::latest({"最新", {{title, "/post/1"}}}))},
          {"/sort/1/page/1", framed(pages::list({"玄幻", {{title, "/post/1"}}}))},
          {"/post/1", framed(pages::book(book))},
          {"/download/1", framed(pages::download(download))},
          {"/index.php", framed(pages::list({"", {}}))},
          {"/index.php?found", framed(pages::list({"搜索", {{title, "/post/1"}}}))}};
}

// A search finds the book when its keyword is the title's first word or the
// whole title, and nothing otherwise.
std::string page_key(const httplib::Request& req) {
  const std::string keyword = req.get_param_value("keyword");
  if (req.path == "/index.php" && (keyword == "星河" || keyword == title)) {
    return "/index.php?found";
  }
  return req.path;
}

// The files behind download entries 2 and 4, and the size of the slow one:
// half of it comes quickly, then a byte now and then until the client
// leaves, so that a save of it is under way for as long as a test needs.
constexpr size_t kSlowSize = size_t{4} << 20;

void serve_files(httplib::SSLServer& server) {
  // The book comes as a download server sends it, with a strong ETag and
  // ranges honoured when If-Range names it; its first answer is cut after
  // half the body, so that the first save of it is resumed. Its requests are
  // logged with their Range header as a fifth field.
  server.Get("/files/book", [](const httplib::Request& req, httplib::Response& res) {
    static std::atomic<bool> cut_done{false};
    (void)std::printf("%s\t%s\t%s\t%d\t%s\n", req.target.c_str(),
                      req.get_header_value("User-Agent").c_str(),
                      req.get_header_value("Accept-Encoding").c_str(), req.remote_port,
                      req.get_header_value("Range").c_str());
    (void)std::fflush(stdout);
    const_cast<httplib::Request&>(req).ranges.clear();  // answered here, not by the library
    auto body = std::make_shared<std::string>();
    for (int i = 0; i < 5000; ++i) *body += "星河的正文\n";
    const std::string etag = "\"book-1\"";
    res.set_header("Content-Disposition",
                   "attachment; filename*=UTF-8''" + percent_encode(title) + ".txt");
    res.set_header("ETag", etag);
    const std::string range = req.get_header_value("Range");
    if (range.starts_with("bytes=") && range.ends_with("-") &&
        req.get_header_value("If-Range") == etag) {
      const size_t from = std::stoul(range.substr(6));
      if (from < body->size()) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                            std::to_string(body->size() - 1) + "/" +
                                            std::to_string(body->size()));
        body->erase(0, from);
      }
    }
    const size_t cut = cut_done.exchange(true) ? body->size() : body->size() / 2;
    res.set_content_provider(body->size(), "text/plain; charset=utf-8",
                             [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset >= cut) return false;  // closes the connection
                               return sink.write(body->data() + offset,
                                                 std::min(length, cut - offset));
                             });
  });
  server.Get("/files/con.txt", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("device name", "text/plain; charset=utf-8");
  });
  server.Get("/files/slow.bin", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kSlowSize, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset >= kSlowSize / 2) {
                                 for (int i = 0; i < 600; ++i) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                   if (!sink.write("s", 1)) return false;
                                 }
                                 return false;
                               }
                               static const std::string piece(kSlowSize / 64, 's');
                               std::this_thread::sleep_for(std::chrono::milliseconds(50));
                               return sink.write(piece.data(), piece.size());
                             });
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string cert, key;
  int port = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--cert") {
      cert = argv[i + 1];
    } else if (arg == "--key") {
      key = argv[i + 1];
    } else if (arg == "--port") {
      port = std::atoi(argv[i + 1]);
    }
  }
  if (cert.empty() || key.empty() || port < 0 || argc % 2 == 0) {
    (void)std::fprintf(stderr, "usage: velmarra_road_site --port N --cert FILE --key FILE\n");
    return 2;
  }
  httplib::SSLServer server(cert.c_str(), key.c_str());
  if (!server.is_valid()) {
    (void)std::fprintf(stderr, "velmarra_road_site: cannot use %s with %s\n", cert.c_str(),
                       key.c_str());
    return 1;
  }
  velmarra::testing::set_listen_options(server);
  server.set_keep_alive_max_count(100);
  server.set_keep_alive_timeout(30);
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                        : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    (void)std::fprintf(stderr, "velmarra_road_site: cannot listen on port %d\n", port);
    return 1;
  }
  const std::map<std::string, std::string> site =
      road_pages("https://localhost:" + std::to_string(bound));
  serve_files(server);
  server.Get(".*", [&site](const httplib::Request& req, httplib::Response& res) {
    (void)std::printf("%s\t%s\t%s\t%d\n", req.target.c_str(),
                      req.get_header_value("User-Agent").c_str(),
                      req.get_header_value("Accept-Encoding").c_str(), req.remote_port);
    (void)std::fflush(stdout);
    auto page = site.find(page_key(req));
    if (page == site.end()) res.status = 404;
    std::string body = page == site.end() ? "" : page->second;
    if (req.path == "/post/1") {
      body = velmarra::testing::gzip(body);
      res.set_header("Content-Encoding", "gzip");
    }
    res.set_content(body, "text/html; charset=utf-8");
  });
  // The test ends the site by closing its input (or killing it).
  std::thread([&server] {
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    server.stop();
  }).detach();
  std::thread listening([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  (void)std::printf("listening %d\n", bound);
  (void)std::fflush(stdout);
  listening.join();
  return 0;
}
