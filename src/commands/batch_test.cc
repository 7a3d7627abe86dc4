// get with many books at once, through the real program: over HTTP/2 (nghttpx
// in front of the test server) the books' requests are streams of one
// connection, at most `parallel` in flight; over HTTP/1.1 one at a time on
// one connection; the lines in the input order whatever finishes first; a
// site's 429 holds back every request, a Retry-After beyond 60 s stops the
// batch, `wait` spaces the starts; an ending signal leaves no ".part". And
// a page of a single command tried again after a break.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/folder.h"
#include "testing/handlers.h"
#include "testing/nghttpd.h"
#include "testing/pages.h"
#include "testing/process.h"
#include "testing/pty.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Called by each handler with the request's path before it answers.
using before_answer = std::function<void(const std::string& path)>;

// Books /post/1 to /post/{n}, each with one file b{n}.txt holding "第{n}本",
// whose link is on `files_site` (the address the program reaches the server
// at); each request first goes through `before`.
void serve_books(testing::test_server& server, const std::string& files_site, int books,
                 const before_answer& before) {
  for (int i = 1; i <= books; ++i) {
    const std::string n = std::to_string(i);
    const std::string book = pages::book({{"书" + n}, "", "/download/" + n, "", ""});
    const std::string download =
        pages::download({"下载", {{"b" + n + ".txt", files_site + "/files/b" + n + ".txt"}}});
    auto answer = [before](std::string body, std::string type) {
      return [before, body, type](const httplib::Request& req, httplib::Response& res) {
        if (before) before(req.path);
        res.set_content(body, type);
      };
    };
    server.handle("/post/" + n, answer(book, "text/html; charset=utf-8"));
    server.handle("/download/" + n, answer(download, "text/html; charset=utf-8"));
    server.handle("/files/b" + n + ".txt", answer("第" + n + "本", "text/plain"));
  }
}

std::vector<std::string> book_links(int books) {
  std::vector<std::string> links;
  for (int i = 1; i <= books; ++i) links.push_back("/post/" + std::to_string(i));
  return links;
}

// The lines of books 1 to `books` saved into `folder`.
std::string saved_lines(const testing::temp_folder& folder, int books) {
  std::string lines;
  for (int i = 1; i <= books; ++i) {
    lines += "已保存: " + folder.path + "/b" + std::to_string(i) + ".txt\n";
  }
  return lines;
}

int exit_status(const testing::process_result& r) {
  return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

// Runs the program against `site`, saving into `folder`.
testing::process_result run_get(const std::string& site, const testing::temp_folder& folder,
                                std::vector<std::string> args) {
  std::vector<std::string> argv = testing::program_against(site);
  argv.insert(argv.end(), {"--download-dir", folder.path});
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run_program(argv, testing::clean_settings_env());
}

// The requests of an HTTP/2 front's access log: each one's client port and
// HTTP version.
struct front_log {
  std::vector<std::string> paths;
  std::set<std::string> client_ports;
  std::set<std::string> versions;
  int requests = 0;
};
front_log read_front_log(testing::http2_front& front) {
  front_log log;
  std::istringstream lines(front.stop_and_read_log());
  for (std::string port, version, path, status; lines >> port >> version >> path >> status;) {
    log.paths.push_back(path);
    log.client_ports.insert(port);
    log.versions.insert(version);
    ++log.requests;
  }
  return log;
}

#define NEED_NGHTTPX(program)                                                   \
  const std::string program = testing::nghttpx_program();                       \
  if (program.empty()) {                                                        \
    GTEST_SKIP() << "nghttpx is not installed (Debian package nghttp2-proxy); " \
                    "the HTTP/2 front of the test server needs it";             \
  }

TEST(Batch, OverHttp2TheBooksAreStreamsOfOneConnectionAtMostParallelAtOnce) {
  NEED_NGHTTPX(nghttpx);
  constexpr int kBooks = 6;
  testing::test_server backend;
  testing::http2_front front(nghttpx, backend.port);
  testing::overlap counted;
  // Each request waits for one more than `parallel` to be in at once, which
  // never comes: the peak is what the program keeps in flight.
  serve_books(backend, front.url(), kBooks,
              [&](const std::string&) { counted.hold(4, milliseconds(300)); });
  testing::temp_folder folder;
  std::vector<std::string> args = {"get", "--parallel", "3"};
  for (const auto& l : book_links(kBooks)) args.push_back(l);
  testing::process_result result = run_get(front.url(), folder, args);
  EXPECT_EQ(exit_status(result), 0) << result.err;
  EXPECT_EQ(result.out, saved_lines(folder, kBooks));
  EXPECT_EQ(result.err, "共 6 本:已保存 6 个文件,0 本失败\n");
  EXPECT_EQ(counted.peak, 3);
  const front_log log = read_front_log(front);
  EXPECT_EQ(log.requests, 3 * kBooks);
  EXPECT_EQ(log.client_ports.size(), 1U);
  EXPECT_EQ(log.versions, std::set<std::string>{"HTTP/2"});
}

// With one in flight, the books come one after another, as they always did.
TEST(Batch, ParallelOneIsOneBookAfterAnother) {
  NEED_NGHTTPX(nghttpx);
  testing::test_server backend;
  testing::http2_front front(nghttpx, backend.port);
  testing::overlap counted;
  serve_books(backend, front.url(), 3,
              [&](const std::string&) { counted.hold(2, milliseconds(100)); });
  testing::temp_folder folder;
  testing::process_result result =
      run_get(front.url(), folder, {"get", "--parallel=1", "/post/1", "/post/2", "/post/3"});
  EXPECT_EQ(exit_status(result), 0) << result.err;
  EXPECT_EQ(result.out, saved_lines(folder, 3));
  EXPECT_EQ(counted.peak, 1);
  const front_log log = read_front_log(front);
  std::vector<std::string> expected;
  for (const std::string n : {"1", "2", "3"}) {
    expected.insert(expected.end(), {"/post/" + n, "/download/" + n, "/files/b" + n + ".txt"});
  }
  EXPECT_EQ(log.paths, expected);
  EXPECT_EQ(log.client_ports.size(), 1U);
}

TEST(Batch, OverHttp11OneRequestAtATimeOnOneConnection) {
  testing::test_server server;
  testing::overlap counted;
  serve_books(server, server.url(), 4,
              [&](const std::string&) { counted.hold(2, milliseconds(200)); });
  testing::temp_folder folder;
  testing::process_result result = run_get(
      server.url(), folder, {"get", "--parallel", "4", "/post/1", "/post/2", "/post/3", "/post/4"});
  EXPECT_EQ(exit_status(result), 0) << result.err;
  EXPECT_EQ(result.out, saved_lines(folder, 4));
  EXPECT_EQ(counted.peak, 1);
  EXPECT_EQ(server.connections(), 1U);
  // The books in turn, each one's requests in its order.
  std::vector<std::string> expected;
  for (const std::string n : {"1", "2", "3", "4"}) {
    expected.insert(expected.end(), {"/post/" + n, "/download/" + n, "/files/b" + n + ".txt"});
  }
  EXPECT_EQ(server.targets(), expected);
}

TEST(Batch, LinesComeInTheInputOrderWhenLaterBooksFinishFirst) {
  NEED_NGHTTPX(nghttpx);
  testing::test_server backend;
  testing::http2_front front(nghttpx, backend.port);
  // Book 1's file waits until book 4 is asked for, which with three in
  // flight is only once book 2 or 3 is done.
  testing::gate book4_asked;
  serve_books(backend, front.url(), 4, [&](const std::string& path) {
    if (path == "/files/b1.txt") book4_asked.wait();
    if (path == "/post/4") book4_asked.release();
  });
  // And the JSON document lists them in the input order too.
  for (const bool as_json : {false, true}) {
    book4_asked.open = false;
    std::vector<std::string> args = {"get",     "--parallel", "3",      "/post/1",
                                     "/post/2", "/post/3",    "/post/4"};
    if (as_json) args.push_back("--json");
    testing::temp_folder folder;
    testing::process_result result = run_get(front.url(), folder, args);
    EXPECT_EQ(exit_status(result), 0) << result.err;
    if (as_json) {
      json saved = json::array();
      for (const std::string n : {"1", "2", "3", "4"})
        saved.push_back(folder.path + "/b" + n + ".txt");
      EXPECT_EQ(json::parse(result.out)["saved"], saved);
    } else {
      EXPECT_EQ(result.out, saved_lines(folder, 4));
    }
  }
}

TEST(Batch, SkipExistingAndJsonAtOnceKeepTheInputOrder) {
  NEED_NGHTTPX(nghttpx);
  testing::test_server backend;
  testing::http2_front front(nghttpx, backend.port);
  serve_books(backend, front.url(), 3, {});
  testing::temp_folder folder;
  std::ofstream(folder.path + "/b2.txt") << "已有";
  testing::process_result result =
      run_get(front.url(), folder,
              {"get", "--skip-existing", "--json", "/post/1", "/post/2", "/post/404", "/post/3"});
  EXPECT_EQ(exit_status(result), 1) << result.err;
  const json document = json::parse(result.out);
  EXPECT_EQ(document["saved"], json::array({folder.path + "/b1.txt", folder.path + "/b3.txt"}));
  EXPECT_EQ(document["existing"], json::array({folder.path + "/b2.txt"}));
  EXPECT_EQ(document["failed"],
            json::parse(R"([{"link":"/post/404","error":"请求出错,错误代码:404"}])"));
  EXPECT_EQ(result.err,
            "velmarra: /post/404: 请求出错,错误代码:404\n"
            "共 4 本:已保存 2 个文件,已存在 1 个,1 本失败\n");
  EXPECT_EQ(read_front_log(front).client_ports.size(), 1U);
}

// A 429 with Retry-After: 1 to the batch's first request (alone in flight
// until the site's answer shows HTTP/2) holds back every request, that one's
// further try and those of the other books, for that second.
TEST(Batch, TooManyRequestsHoldsBackEveryRequestToTheSite) {
  NEED_NGHTTPX(nghttpx);
  testing::test_server backend;
  testing::http2_front front(nghttpx, backend.port);
  std::mutex m;
  std::vector<std::pair<std::string, clock_type::time_point>> arrivals;
  std::optional<clock_type::time_point> refused_at;
  serve_books(backend, front.url(), 3, [&](const std::string& path) {
    std::lock_guard<std::mutex> lock(m);
    arrivals.emplace_back(path, clock_type::now());
  });
  backend.handle("/post/1", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(m);
    arrivals.emplace_back("/post/1", clock_type::now());
    if (!refused_at) {
      refused_at = clock_type::now();
      res.status = 429;
      res.set_header("Retry-After", "1");
      return;
    }
    res.set_content(pages::book({{"书1"}, "", "/download/1", "", ""}), "text/html; charset=utf-8");
  });
  testing::temp_folder folder;
  testing::process_result result =
      run_get(front.url(), folder, {"get", "/post/1", "/post/2", "/post/3"});
  EXPECT_EQ(exit_status(result), 0) << result.err;
  EXPECT_EQ(result.out, saved_lines(folder, 3));
  std::lock_guard<std::mutex> lock(m);
  ASSERT_TRUE(refused_at);
  ASSERT_EQ(arrivals.size(), 10U);
  EXPECT_EQ(arrivals[0].first, "/post/1");
  for (size_t i = 1; i < arrivals.size(); ++i) {
    EXPECT_GE(arrivals[i].second - *refused_at, milliseconds(950)) << arrivals[i].first;
  }
}

// Of a page or of a file: the request that was asked to wait longer ends
// with its status line, and no request follows.
TEST(Batch, RetryAfterBeyondAMinuteStopsTheBatch) {
  const struct {
    std::string refused;
    std::vector<std::string> requests;
  } rows[] = {
      {"/post/2", {"/post/1", "/download/1", "/files/b1.txt", "/post/2"}},
      {"/files/b2.txt",
       {"/post/1", "/download/1", "/files/b1.txt", "/post/2", "/download/2", "/files/b2.txt"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.refused);
    testing::test_server server;
    serve_books(server, server.url(), 3, {});
    server.handle(r.refused, [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_header("Retry-After", "120");
    });
    testing::temp_folder folder;
    testing::process_result result =
        run_get(server.url(), folder, {"get", "/post/1", "/post/2", "/post/3"});
    EXPECT_EQ(exit_status(result), 1);
    EXPECT_EQ(result.out, "已保存: " + folder.path + "/b1.txt\n");
    EXPECT_EQ(result.err,
              "velmarra: /post/2: 请求出错,错误代码:503\n"
              "velmarra: /post/3: 站点要求等待 120 秒后再试\n"
              "共 3 本:已保存 1 个文件,2 本失败\n");
    EXPECT_EQ(server.targets(), r.requests);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"b1.txt"});
  }
}

TEST(Batch, WaitSpacesTheStartsOfRequests) {
  testing::test_server server;
  std::mutex m;
  std::vector<clock_type::time_point> arrivals;
  serve_books(server, server.url(), 2, [&](const std::string&) {
    std::lock_guard<std::mutex> lock(m);
    arrivals.push_back(clock_type::now());
  });
  testing::temp_folder folder;
  testing::process_result result =
      run_get(server.url(), folder, {"get", "--wait", "0.4", "/post/1", "/post/2"});
  EXPECT_EQ(exit_status(result), 0) << result.err;
  EXPECT_EQ(result.out, saved_lines(folder, 2));
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(arrivals.size(), 6U);
  // From the second on, all on the kept connection: the first one's
  // handshake delays its arrival, not its start.
  for (size_t i = 2; i < arrivals.size(); ++i) {
    EXPECT_GE(arrivals[i] - arrivals[i - 1], milliseconds(350)) << i;
  }
}

// Ctrl-C, a kill and a closed terminal while three files come in at once
// take the three unfinished files with the program.
TEST(Batch, EndingSignalsLeaveNoPartialFileOfAnyTransfer) {
  NEED_NGHTTPX(nghttpx);
  const struct {
    const char* how;
    int signo;
    std::function<void(testing::pty_session&)> send;
  } cases[] = {
      {"Ctrl-C", SIGINT, [](testing::pty_session& p) { p.send_raw("\x03"); }},
      {"kill -TERM", SIGTERM, [](testing::pty_session& p) { p.send_signal(SIGTERM); }},
      {"closed terminal", SIGHUP, [](testing::pty_session& p) { p.hang_up(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    testing::test_server backend;
    testing::http2_front front(nghttpx, backend.port);
    serve_books(backend, front.url(), 3, {});
    testing::gate hold;
    const std::string chunk(size_t{1} << 16, 'x');
    for (const std::string n : {"1", "2", "3"}) {
      backend.handle("/files/b" + n + ".txt", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size_t{1} << 24, "text/plain",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset > 0) hold.wait();
                                   return !hold.open && sink.write(chunk.data(), chunk.size());
                                 });
      });
    }
    testing::temp_folder folder;
    std::vector<std::string> argv = testing::program_against(front.url());
    argv.insert(argv.end(),
                {"--download-dir", folder.path, "get", "/post/1", "/post/2", "/post/3"});
    testing::pty_session program(argv);
    ASSERT_TRUE(program.expect("已完成 0/3 本")) << program.unconsumed();
    auto parts = [&] {
      size_t n = 0;
      for (const auto& e : std::filesystem::directory_iterator(folder.path)) {
        n += e.path().extension() == ".part" ? 1 : 0;
      }
      return n;
    };
    for (int i = 0; i < 200 && parts() < 3; ++i) std::this_thread::sleep_for(milliseconds(50));
    ASSERT_EQ(parts(), 3U);
    c.send(program);
    const int status = program.wait_exit();
    hold.release();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signo);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
  }
}

// Serves /post/1 as a book after a first answer of 503 with Retry-After: 1,
// counting the answers in `answers`.
void serve_busy_once(testing::test_server& server, int& answers) {
  server.handle("/post/1", [&answers](const httplib::Request&, httplib::Response& res) {
    if (++answers == 1) {
      res.status = 503;
      res.set_header("Retry-After", "1");
      return;
    }
    res.set_content(pages::book({{"书1"}, "", std::nullopt, "", ""}), "text/html; charset=utf-8");
  });
}

// A single command's page is tried again after a break, as a save is, and
// a 503 that asks for more than a minute is its one try.
TEST(Batch, ACommandsPageIsTriedAgainAfterABreak) {
  testing::test_server server;
  int answers = 0;
  serve_busy_once(server, answers);
  server.handle("/post/2", [](const httplib::Request&, httplib::Response& res) {
    res.status = 429;
    res.set_header("Retry-After", "61");
  });
  std::vector<std::string> argv = testing::program_against(server.url());
  argv.insert(argv.end(), {"book", "/post/1"});
  testing::process_result tried = testing::run_program(argv, testing::clean_settings_env());
  EXPECT_EQ(exit_status(tried), 0) << tried.err;
  EXPECT_TRUE(tried.out.starts_with("title\t书1\n")) << tried.out;
  EXPECT_EQ(answers, 2);
  argv.back() = "/post/2";
  testing::process_result refused = testing::run_program(argv, testing::clean_settings_env());
  EXPECT_EQ(exit_status(refused), 1);
  EXPECT_EQ(refused.err, "velmarra: 请求出错,错误代码:429\n");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/post/1", "/post/1", "/post/2"}));
}

// On a terminal the wait before a page's next try is said, as a save's is,
// and the line is gone before what the command writes next.
TEST(Batch, ACommandsPageSaysOnATerminalThatItWaits) {
  testing::test_server server;
  for (const std::string command : {"book", "get"}) {
    SCOPED_TRACE(command);
    int answers = 0;
    serve_busy_once(server, answers);
    std::vector<std::string> argv = testing::program_against(server.url());
    argv.insert(argv.end(), {command, "/post/1"});
    testing::pty_session program(argv);
    ASSERT_TRUE(program.expect("\r连接中断,1秒后重试(1/5)\x1b[K")) << program.unconsumed();
    const std::string next = command == "book" ? "\r\x1b[Ktitle\t书1" : "\r\x1b[K";
    EXPECT_TRUE(program.expect(next)) << program.unconsumed();
    program.wait_exit();
    EXPECT_EQ(answers, 2);
  }
}

}  // namespace
}  // namespace velmarra
