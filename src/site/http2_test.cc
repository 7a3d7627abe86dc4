// HTTP/2 as the program meets it: the real binary under a pseudo-terminal
// walks a road through pages that nghttpd, a real HTTP/2 server, serves from
// files, and its log shows how the fetches arrived. The same pages served
// over HTTP/1.1 must draw the same screens.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/folder.h"
#include "testing/nghttpd.h"
#include "testing/pages.h"
#include "testing/pty.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using testing::temp_folder;

// The road's pages by site path. Every link in them is a site path or an
// address of another host, so the same bytes serve from any address.
std::map<std::string, std::string> road_pages() {
  std::map<std::string, std::string> site;
  pages::home_page home;
  home.boxes.push_back({"最新更新", "map.html", {}});
  home.boxes.push_back({"玄幻奇幻", "", {}});
  home.boxes.push_back({"全部", "", {}});
  pages::latest_page latest{"最新列表", {}};
  for (int id = 1; id <= 6; ++id) {
    const std::string n = std::to_string(id);
    const std::string post = "/post/" + n;
    home.boxes[id % 2].items.push_back({"书" + n, post});
    latest.books.push_back({"书" + n, post});
    site[post] = pages::book(
        {{"书" + n},
         "本书文件大小约为：" + n + ".5MB<br>作者：某" + n + "<br>第" + n + "本书的提要。",
         "/download/" + n});
    site["/download/" + n] = pages::download(
        {"", {{"线路一", "https://dl.example/" + n + ".txt"}, {"线路二", "/files/" + n + ".zip"}}});
  }
  site["/"] = pages::home(home);
  site["/map.html"] = pages::latest(latest);
  return site;
}

// Start, home, the latest list through the first category's more link, the
// third book and its downloads, back, the fourth book and its downloads, and
// back out to quit.
const std::vector<std::string> road = {"0", "0", "m", "2", "d", "b", "b",
                                       "3", "d", "b", "b", "b", "b", "q"};
const std::vector<std::string> road_paths = {"/",           "/map.html", "/post/3",
                                             "/download/3", "/post/4",   "/download/4"};

// Walks the road in the program against the site at `url`; returns what the
// terminal showed.
std::string walk_road(const std::string& url) {
  testing::pty_session program(testing::program_against(url));
  for (const std::string& command : road) {
    if (!program.expect("请输入: ")) {
      ADD_FAILURE() << "no prompt before \"" << command << "\"; the terminal shows:\n"
                    << program.output();
      return program.output();
    }
    program.send_line(command);
  }
  EXPECT_TRUE(program.expect("再见~\r\n")) << program.output();
  int status = program.wait_exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return program.output();
}

// What nghttpd's verbose log tells of the requests it received.
struct h2_log {
  std::set<int> connections;         // the "[id=N]" of every frame
  std::vector<int> request_streams;  // the stream of each request's HEADERS frame, in order
  std::vector<std::string> paths;    // each request's :path, in order
  int negotiated_h2 = 0;             // ALPN choices of "h2"
  int client_settings = 0;           // SETTINGS frames from the client, not counting ACKs
  int server_settings = 0;           // and from the server
  int answered_200 = 0;              // responses with status 200
};

h2_log read_h2_log(const std::string& text) {
  static const std::regex frame(R"(^\[id=(\d+)\] \[ *[0-9.]+\] (.*)$)");
  static const std::regex headers(R"(^recv HEADERS frame <.*stream_id=(\d+)>$)");
  static const std::regex path(R"(^recv \(stream_id=\d+\) :path: (.*)$)");
  static const std::regex settings(R"(^(recv|send) SETTINGS frame <length=\d+, flags=0x00,.*)");
  h2_log log;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line == "The negotiated protocol: h2") ++log.negotiated_h2;
    if (line.find(":status: 200") != std::string::npos) ++log.answered_200;
    if (!std::regex_match(line, m, frame)) continue;
    log.connections.insert(std::stoi(m[1]));
    const std::string event = m[2];
    if (std::regex_match(event, m, headers)) {
      log.request_streams.push_back(std::stoi(m[1]));
    } else if (std::regex_match(event, m, path)) {
      log.paths.push_back(m[1]);
    } else if (std::regex_match(event, m, settings)) {
      ++(m[1] == "recv" ? log.client_settings : log.server_settings);
    }
  }
  return log;
}

TEST(Http2, RoadArrivesAsStreamsOfOneConnectionAndDrawsAsOverHttp11) {
  const std::string nghttpd = testing::nghttpd_program();
  if (nghttpd.empty()) {
    GTEST_SKIP() << "nghttpd is not installed (Debian package nghttp2-server); "
                    "the HTTP/2 road needs it as its server";
  }
  const std::map<std::string, std::string> site = road_pages();

  temp_folder docs;
  ASSERT_FALSE(docs.path.empty());
  for (const auto& [path, body] : site) {
    std::filesystem::path file = docs.path + (path == "/" ? "/index.html" : path);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << body;
  }
  testing::nghttpd_server h2(nghttpd, docs.path);
  const std::string over_h2 = walk_road(h2.url());
  const h2_log log = read_h2_log(h2.stop_and_read_log());

  EXPECT_EQ(log.paths, road_paths);
  EXPECT_EQ(log.answered_200, static_cast<int>(road_paths.size()));
  // One connection, one exchange of settings, and each fetch a new stream
  // on it.
  EXPECT_EQ(log.connections.size(), 1U);
  EXPECT_EQ(log.negotiated_h2, 1);
  EXPECT_EQ(log.client_settings, 1);
  EXPECT_EQ(log.server_settings, 1);
  ASSERT_EQ(log.request_streams.size(), road_paths.size());
  for (size_t i = 1; i < log.request_streams.size(); ++i) {
    EXPECT_GT(log.request_streams[i], log.request_streams[i - 1]);
  }

  testing::test_server h1;
  for (const auto& [path, body] : site) h1.set(path, {body});
  const std::string over_h1 = walk_road(h1.url());
  EXPECT_EQ(h1.targets(), road_paths);

  // The road drew its pages, and drew them alike.
  for (const char* shown : {"[ 2 ] 书3", "[ 标题 ] 书3", "[ 大小 ] 3.5MB", "[ 标题 ] 书4",
                            "[ 详情 ] 第4本书的提要。", "[ 1 ] ['线路二']"}) {
    EXPECT_NE(over_h2.find(shown), std::string::npos) << shown << " not in:\n" << over_h2;
  }
  EXPECT_EQ(over_h2.find("请求出错"), std::string::npos) << over_h2;
  EXPECT_EQ(over_h2, over_h1);
}

}  // namespace
}  // namespace velmarra
