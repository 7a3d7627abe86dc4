// Roads through the whole program: the real binary under a pseudo-terminal,
// sent by --site and --ca-bundle to the sample site served from this process,
// with a spy opener in place of xdg-open. Each step checks the screen the
// terminal shows.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sample/site.h"
#include "testing/process.h"
#include "testing/pty.h"
#include "testing/screen_diff.h"
#include "testing/server.h"
#include "testing/spy_opener.h"
#include "testing/tls.h"

namespace velmarra {
namespace {

using testing::pty_session;

const std::string rule = "━━━━━━━━━━━━━━━━━━━━";
const std::string prompt = "请输入: ";
const std::string pause_text = "请输入正确的指令";
// What clear() sends to a terminal after its 41 line ends.
const std::string clear_sequence = "\x1b[H\x1b[2J";

const sample::book_catalog& catalog() {
  static const sample::book_catalog loaded = [] {
    sample::book_catalog c;
    std::string err;
    if (!sample::load_catalog(VELMARRA_SAMPLE_DATA, &c, &err)) throw std::runtime_error(err);
    return c;
  }();
  return loaded;
}

// The size of the third file of book 18, which the sample site below sends
// slowly, in pieces, so that a download of it shows its progress.
constexpr size_t kSlowFileSize = size_t{2} << 20;
// While set, that file stops after its first half until the client leaves.
std::atomic<bool> hold_slow_file{false};

// While above 0, that file is answered 503 that many more times, with
// busy_retry_after as the Retry-After when it is set.
std::atomic<int> busy_answers{0};
std::atomic<const char*> busy_retry_after{nullptr};
// While set, every answer with that file is cut after its first half.
std::atomic<bool> cut_slow_file{false};

void send_slow_file(const httplib::Request&, httplib::Response& res) {
  if (busy_answers > 0) {
    --busy_answers;
    res.status = 503;
    if (const char* seconds = busy_retry_after.load()) res.set_header("Retry-After", seconds);
    res.set_content("busy", "text/plain");
    return;
  }
  res.set_content_provider(kSlowFileSize, "application/octet-stream",
                           [](size_t offset, size_t, httplib::DataSink& sink) {
                             static const std::string piece(64 << 10, 's');
                             if (cut_slow_file && offset >= kSlowFileSize / 2) return false;
                             if (hold_slow_file && offset >= kSlowFileSize / 2) {
                               // One byte now and then, until the client is gone.
                               for (int i = 0; i < 300; ++i) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                 if (!sink.write("s", 1)) return false;
                               }
                               return false;
                             }
                             std::this_thread::sleep_for(std::chrono::milliseconds(30));
                             return sink.write(piece.data(),
                                               std::min(piece.size(), kSlowFileSize - offset));
                           });
}

// The sample site on a loopback port of its own, recording the request
// targets it answers, the connections they came on and the TLS handshakes
// made.
struct sample_server {
  sample_server()
      : server(testing::pki().good.cert_file.c_str(), testing::pki().good.key_file.c_str()) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("sample site: cannot listen on a loopback port");
    server.Get("/files/18-3.txt", send_slow_file);
    sample::register_site(server, url(), catalog());
    server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(req.target);
      client_ports.insert(req.remote_port);
    });
    // As a web server does: a connection serves many requests, and waits
    // longer for the next than a road's steps take.
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(30);
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~sample_server() {
    server.stop();
    thread.join();
  }
  sample_server(const sample_server&) = delete;
  sample_server& operator=(const sample_server&) = delete;

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port); }
  std::vector<std::string> targets() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
  size_t connections() {
    std::lock_guard<std::mutex> lock(mutex);
    return client_ports.size();
  }

  httplib::SSLServer server;
  int port = 0;
  testing::handshake_counter handshakes{server};
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> seen;
  std::set<int> client_ports;
};

// What the terminal received for one command: the lines written before the
// screen was cleared, and the screen drawn after it up to the prompt.
struct drawing {
  std::string before;
  std::string screen;
};

std::string screen_of(const std::vector<std::string>& lines, std::string_view end = prompt) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  out += end;
  return out;
}

// Book entry lines "[ i ] title" for `books`, numbered from 0.
std::vector<std::string> entries(const std::vector<const sample::book_record*>& books) {
  std::vector<std::string> out;
  for (size_t i = 0; i < books.size(); ++i) {
    out.push_back("[ " + std::to_string(i) + " ] " + books[i]->title);
  }
  return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The detail screen of the book with this id.
std::string detail_screen(int id) {
  const sample::book_record& book = *sample::find_book(catalog(), id);
  std::string description;
  for (const std::string& paragraph : book.description) {
    std::string text = paragraph;
    while (text.rfind("　", 0) == 0) text.erase(0, std::string("　").size());
    description += (description.empty() ? "" : "\n") + text;
  }
  return screen_of({rule, "[ b ] 返回", "[ d ] 下载", "[ 标题 ] " + book.title,
                    "[ 大小 ] " + book.size, "[ 详情 ] " + description, rule});
}

class Roads : public ::testing::Test {
 protected:
  void SetUp() override {
    program = std::make_unique<pty_session>(testing::program_against(site.url()));
  }

  // Reads up to the next `end` (a prompt) and splits it at the last clear:
  // what the previous command wrote, and the screen drawn since.
  drawing next(std::string_view end = prompt) {
    size_t from = consumed();
    if (!program->expect(end)) {
      ADD_FAILURE() << "no \"" << end << "\"; the terminal shows:\n" << program->unconsumed();
      return {};
    }
    std::string got = program->output().substr(from, consumed() - from);
    for (size_t at; (at = got.find("\r\n")) != std::string::npos;) got.erase(at, 1);
    size_t mark = got.rfind(clear_sequence);
    const std::string feeds(41, '\n');
    if (mark == std::string::npos || mark < feeds.size() ||
        got.compare(mark - feeds.size(), feeds.size(), feeds) != 0) {
      ADD_FAILURE() << "no cleared screen before \"" << end << "\" in:\n" << got;
      return {got, ""};
    }
    std::string before = got.substr(0, mark - feeds.size());
    // A menu clears the terminal as soon as it has read a command, before it
    // acts on it.
    if (before.starts_with(feeds + clear_sequence))
      before.erase(0, feeds.size() + clear_sequence.size());
    return {before, got.substr(mark + clear_sequence.size())};
  }

  // Types `line` and waits for the terminal to echo it.
  void type(std::string_view line) {
    program->send_line(line);
    EXPECT_TRUE(program->expect(std::string(line) + "\r\n")) << "no echo of " << line;
  }

  // Types `line` and checks the screen drawn next (and, when given, what was
  // written before the screen was cleared).
  void step(std::string_view line, const std::string& screen, const std::string& before = "") {
    type(line);
    size_t last_line = screen.rfind('\n');
    drawing d = next(last_line == std::string::npos ? screen : screen.substr(last_line + 1));
    EXPECT_EQ(d.before, before) << "after typing " << line;
    EXPECT_SCREEN_EQ(d.screen, screen) << "after typing " << line;
  }

  // Types a command the screen does not know, answers the pause, and checks
  // that the same screen comes back.
  void rejected(std::string_view line, const std::string& screen) {
    step(line, pause_text);
    step("", screen);
  }

  void expect_exit_status_zero() {
    int status = program->wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  size_t consumed() const { return program->output().size() - program->unconsumed().size(); }

  const std::string start_screen = screen_of(
      {" Velmarra小说下载器 v1.1", rule, "[ q ] 退出", "[ s ] 搜索", "[ 0 ] 获取线上页面", rule});
  const std::string home_screen = screen_of(
      {rule, "[ q ] 退出", "[ s ] 搜索", "[ 0 ] 最新更新", "[ 1 ] 玄幻奇幻", "[ 2 ] 都市言情",
       "[ 3 ] 武侠仙侠", "[ 4 ] 科幻悬疑", "[ 5 ] 热门排行", "[ 6 ] 编辑推荐", rule});
  const std::string search_screen =
      screen_of({rule, "[ b ] 返回", " 搜索请输入书名 ", rule}, "请输入书名: ");
  const std::string loaded = "开始读取...\n读取完成!\n";

  sample_server site;
  testing::spy_opener spy;  // xdg-open, first in PATH
  std::unique_ptr<pty_session> program;
};

// Start, home, a category, a book, its downloads, one opened, and back out.
TEST_F(Roads, TypicalRoad) {
  EXPECT_SCREEN_EQ(next().screen, start_screen);
  step("0", home_screen, loaded);
  const std::string category =
      screen_of({rule, "[ b ] 返回", "[ m ] 更多", "[ 0 ] 夏夜晚风", "[ 1 ] 城南的咖啡馆",
                 "[ 2 ] 二十七楼的灯", "[ 3 ] 外卖骑士之歌", "[ 4 ] 我在菜市场摆摊的日子",
                 "[ 5 ] 深夜电台", "[ 6 ] 晴天的约定", "[ 7 ] 小镇医生日记", rule});
  step("2", category);
  const std::string details =
      screen_of({rule, "[ b ] 返回", "[ d ] 下载", "[ 标题 ] 深夜电台", "[ 大小 ] 1.29MB",
                 "[ 详情 ] 凌晨一点的电台节目，只有一个固定的听众来电。",
                 "主持人想知道，电话那头的人是谁。", rule});
  step("5", details, "正在加载详情...\n");
  step("d",
       screen_of(
           {rule, "[ b ] 返回", "[ 0 ] ['线路一']", "[ 1 ] ['线路二']", "[ 2 ] ['线路三']", rule}),
       "正在加载下载页...\n");
  step("0", details);
  EXPECT_EQ(spy.calls(1),
            (std::vector<std::vector<std::string>>{{site.url() + "/files/18-1.txt"}}));
  step("b", category);
  step("b", home_screen);
  type("q");
  EXPECT_TRUE(program->expect("再见~\r\n"));
  expect_exit_status_zero();
  EXPECT_EQ(site.targets(), (std::vector<std::string>{"/", "/post/18", "/download/18"}));
  EXPECT_EQ(site.connections(), 1U);
  EXPECT_EQ(site.handshakes.counts().full, 1);
}

// Search from the home menu, page 2, a book and back; past the last page the
// results close; a title nothing matches shows an empty list.
TEST_F(Roads, SearchResultsPagesAndDetails) {
  next();
  step("0", home_screen, loaded);
  step("s", search_screen);
  const std::vector<std::string> tail = {rule, "[ p ] p+页码进行翻页 例: p1"};
  step(" 之 ",
       screen_of(concat({{rule, "[ b ] 返回"},
                         {"[ 0 ] 九霄之上", "[ 1 ] 荒原之火", "[ 2 ] 焚天之炉",
                          "[ 3 ] 外卖骑士之歌", "[ 4 ] 御剑之路"},
                         tail,
                         {"-------page 1-------"}})),
       loaded);
  const std::string page2 = screen_of(
      concat({{rule, "[ b ] 返回", "[ 0 ] 时间之外的信", "[ 1 ] 深海之眼", "[ 2 ] 机械之心"},
              tail,
              {"-------page 2-------"}}));
  step("p 2", page2, "正在加载第  2 页...\n");
  step("1", detail_screen(35), "正在加载详情...\n");
  step("b", page2);
  step("p3", search_screen, "正在加载第 3 页...\n");
  step("没有这本书",
       screen_of(concat({{rule, "[ b ] 返回", "没有更多内容了"}, tail, {"-------page 1-------"}})),
       loaded);
  step("b", search_screen);
  step("b", home_screen);
  type("q");
  EXPECT_TRUE(program->expect("再见~\r\n"));
  expect_exit_status_zero();
  EXPECT_EQ(site.targets(),
            (std::vector<std::string>{
                "/", "/index.php?keyword=%E4%B9%8B&page=1", "/index.php?keyword=%E4%B9%8B&page=2",
                "/post/35", "/index.php?keyword=%E4%B9%8B&page=3",
                "/index.php?keyword=%E6%B2%A1%E6%9C%89%E8%BF%99%E6%9C%AC%E4%B9%A6&page=1"}));
  // Six pages, one connection, one handshake.
  EXPECT_EQ(site.connections(), 1U);
  EXPECT_EQ(site.handshakes.counts().full, 1);
  EXPECT_EQ(site.handshakes.counts().resumed, 0);
}

// Each kind of more link: the latest list, a sort list page by page, the
// rankings; a book from each; and a category without a more link.
TEST_F(Roads, CategoryMoreListsToBooks) {
  next();
  step("0", home_screen, loaded);

  std::vector<const sample::book_record*> latest = sample::latest_books(catalog());
  const std::string newest =
      screen_of(concat({{rule, "[ b ] 返回", "[ m ] 更多"},
                        entries({latest.begin(), latest.begin() + sample::home_box_length}),
                        {rule}}));
  step("0", newest);
  const std::string latest_list =
      screen_of(concat({{rule, "[ b ] 返回", "-------最新列表-------"}, entries(latest), {rule}}));
  step("m", latest_list, loaded);
  ASSERT_EQ(latest.size(), 36u);
  EXPECT_EQ(latest.back()->title, "竹林七刀");
  step("35", detail_screen(26), "正在加载详情...\n");
  step("b", latest_list);
  step("b", newest);
  step("b", home_screen);

  std::vector<const sample::book_record*> fantasy = sample::category_books(catalog(), 1);
  const std::string fantasy_menu =
      screen_of(concat({{rule, "[ b ] 返回", "[ m ] 更多"},
                        entries({fantasy.begin(), fantasy.begin() + sample::home_box_length}),
                        {rule}}));
  step("1", fantasy_menu);
  const std::vector<std::string> tail = {rule, "[ p ] p+页码进行翻页 例: p1"};
  step("m",
       screen_of(concat({{rule, "[ b ] 返回", "[ 0 ] 星河剑主", "[ 1 ] 万古灵墟", "[ 2 ] 九霄之上",
                          "[ 3 ] 龙骨书院", "[ 4 ] 灵田问道记"},
                         tail,
                         {"-------page 1-------"}})),
       loaded);
  const std::string page3 =
      screen_of(concat({{rule, "[ b ] 返回", "[ 0 ] 万妖图录", "[ 1 ] 炼器师手记"},
                        tail,
                        {"-------page 3-------"}}));
  step("p3", page3, "正在加载第 3 页...\n");
  step("1", detail_screen(12), "正在加载详情...\n");
  step("b", page3);
  step("p4", fantasy_menu, "正在加载第 4 页...\n");  // an empty page closes the list
  step("b", home_screen);

  std::vector<const sample::book_record*> weekly =
      sample::ranked_books(catalog(), sample::rank_week);
  const std::string hot =
      screen_of(concat({{rule, "[ b ] 返回", "[ m ] 更多"},
                        entries({weekly.begin(), weekly.begin() + sample::home_box_length}),
                        {rule}}));
  step("5", hot);
  std::vector<std::string> rank_lines = {rule, "[ b ] 返回"};
  const char* headings[] = {"━━━━━━━━年度排行━━━━━━━━", "━━━━━━━━季度排行━━━━━━━━",
                            "━━━━━━━━月度排行━━━━━━━━", "━━━━━━━━每周排行━━━━━━━━"};
  const char letters[] = {'y', 'q', 'm', 'w'};
  for (int r = 0; r < 4; ++r) {
    rank_lines.push_back(headings[r]);
    std::vector<const sample::book_record*> books =
        sample::ranked_books(catalog(), static_cast<sample::ranking>(r));
    ASSERT_GT(books.size(), 20u);
    for (size_t i = 0; i < books.size(); ++i) {
      rank_lines.push_back("[ " + std::string(1, letters[r]) + std::to_string(i + 1) + " ] " +
                           books[i]->title);
    }
  }
  rank_lines.push_back(rule);
  const std::string ranks = screen_of(rank_lines);
  step("m", ranks, loaded);
  EXPECT_EQ(rank_lines[3], "[ y1 ] 星河剑主");
  rejected("y21", ranks);  // listed, but beyond the twenty that can be chosen
  step("y1", detail_screen(1), "正在加载详情...\n");
  step("b", ranks);
  step("w20", detail_screen(weekly[19]->id), "正在加载详情...\n");
  step("b", ranks);
  step("b", hot);
  step("b", home_screen);

  std::vector<const sample::book_record*> picked_books;
  for (const sample::book_record& book : catalog().books) {
    if (book.picked) picked_books.push_back(&book);
  }
  ASSERT_EQ(picked_books.size(), 7u);
  const std::string picked =
      screen_of(concat({{rule, "[ b ] 返回"}, entries(picked_books), {rule}}));
  step("6", picked);  // no more link, so no "[ m ] 更多"
  rejected("m", picked);
  step("b", home_screen);
  type("q");
  EXPECT_TRUE(program->expect("再见~\r\n"));
  expect_exit_status_zero();
  EXPECT_EQ(site.targets(),
            (std::vector<std::string>{"/", "/map.html", "/post/26", "/sort/1/page/1",
                                      "/sort/1/page/3", "/post/12", "/sort/1/page/4", "/rank.html",
                                      "/post/1", "/post/" + std::to_string(weekly[19]->id)}));
}

// From the start menu, before any home fetch: search a book, leave its
// downloads once, come back and open its second link through the opener.
TEST_F(Roads, DownloadOpenedThroughTheOpener) {
  EXPECT_SCREEN_EQ(next().screen, start_screen);
  step("s", search_screen);
  step("夏夜",
       screen_of({rule, "[ b ] 返回", "[ 0 ] 夏夜晚风", rule, "[ p ] p+页码进行翻页 例: p1",
                  "-------page 1-------"}),
       loaded);
  step("0", detail_screen(13), "正在加载详情...\n");
  const std::string downloads =
      screen_of({rule, "[ b ] 返回", "[ 0 ] ['线路一']", "[ 1 ] ['线路二']", rule});
  step("d", downloads, "正在加载下载页...\n");
  rejected("2", downloads);
  step("b", detail_screen(13));
  step("d", downloads, "正在加载下载页...\n");
  step("1", detail_screen(13));
  EXPECT_EQ(spy.calls(1),
            (std::vector<std::vector<std::string>>{{site.url() + "/files/13-2.txt"}}));
  EXPECT_EQ(site.targets(),
            (std::vector<std::string>{"/index.php?keyword=%E5%A4%8F%E5%A4%9C&page=1", "/post/13",
                                      "/download/13", "/download/13"}));
  program->send_raw("\x04");  // end of input ends the run
  expect_exit_status_zero();
}

// The roads with a download folder set: downloads are saved, not opened.
class DownloadRoads : public Roads {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmarra-e2e-dl-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    restart();
  }
  // Starts the program afresh, saving into `folder`.
  void restart() {
    program.reset();
    std::vector<std::string> argv = testing::program_against(site.url());
    argv.insert(argv.end(), {"--download-dir", folder});
    program = std::make_unique<pty_session>(argv);
  }
  void TearDown() override {
    hold_slow_file = false;
    cut_slow_file = false;
    busy_answers = 0;
    busy_retry_after = nullptr;
    program.reset();
    std::filesystem::remove_all(folder);
  }

  // Home, the third category, its sixth book (id 18, three download entries)
  // and its download screen.
  void to_downloads() {
    next();
    step("0", home_screen, loaded);
    type("2");
    next();
    step("5", book18, "正在加载详情...\n");
    step("d", downloads, "正在加载下载页...\n");
  }

  // Chooses download entry `entry` and returns what the terminal shows up to
  // the return prompt.
  std::string save(std::string_view entry) {
    size_t from = consumed();
    type(entry);
    EXPECT_TRUE(program->expect("按回车键返回")) << program->unconsumed();
    return program->output().substr(from, consumed() - from);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      out.push_back(e.path().filename());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string folder;
  const std::string book18 = detail_screen(18);
  const std::string downloads = screen_of(
      {rule, "[ b ] 返回", "[ 0 ] ['线路一']", "[ 1 ] ['线路二']", "[ 2 ] ['线路三']", rule});
};

// Each kind of name the sample site gives, a second save of the same file,
// and the progress line redrawn while the slow file comes in.
TEST_F(DownloadRoads, SavesEachKindOfNameWithProgress) {
  to_downloads();
  EXPECT_NE(save("0").find("已保存: " + folder + "/深夜电台.txt\r\n"), std::string::npos);
  step("", book18);
  step("d", downloads, "正在加载下载页...\n");
  EXPECT_NE(save("1").find("已保存: " + folder + "/velmarra-18.txt\r\n"), std::string::npos);
  step("", book18);
  step("d", downloads, "正在加载下载页...\n");
  std::string slow = save("2");
  EXPECT_NE(slow.find("已保存: " + folder + "/18-3.txt\r\n"), std::string::npos);
  // Progress lines, each drawn over the last from the line's start.
  std::vector<std::string> drawn;
  for (size_t at = slow.find("\r已下载 "); at != std::string::npos;
       at = slow.find("\r已下载 ", at + 1)) {
    drawn.push_back(slow.substr(at + 1, slow.find("\x1b[K", at) - at - 1));
  }
  ASSERT_GE(drawn.size(), 3U) << slow;
  EXPECT_NE(drawn.front(), drawn.back());
  EXPECT_NE(drawn.back().find(" / 2.0 MB"), std::string::npos) << drawn.back();
  // The line is erased before the end line is written.
  EXPECT_NE(slow.find("\r\x1b[K已保存: "), std::string::npos) << slow;
  step("", book18);
  step("d", downloads, "正在加载下载页...\n");
  EXPECT_NE(save("0").find("已保存: " + folder + "/深夜电台 (1).txt\r\n"), std::string::npos);
  step("", book18);
  EXPECT_EQ(names(), (std::vector<std::string>{"18-3.txt", "velmarra-18.txt", "深夜电台 (1).txt",
                                               "深夜电台.txt"}));
  EXPECT_EQ(std::filesystem::file_size(folder + "/18-3.txt"), kSlowFileSize);
  std::ifstream first(folder + "/深夜电台.txt");
  std::string text((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.starts_with("深夜电台\n作者：顾南声\n")) << text;
  EXPECT_TRUE(spy.calls(0, 0).empty());
  program->send_raw("\x04");
  expect_exit_status_zero();
}

// Ctrl-C, a kill and a closed terminal while a file comes in each end the
// program by their signal and take the unfinished file with it.
TEST_F(DownloadRoads, EndingSignalsLeaveNoPartialFile) {
  const struct {
    const char* how;
    int signo;
    std::function<void(pty_session&)> send;
  } cases[] = {
      {"Ctrl-C", SIGINT, [](pty_session& p) { p.send_raw("\x03"); }},
      {"kill -TERM", SIGTERM, [](pty_session& p) { p.send_signal(SIGTERM); }},
      {"kill -HUP", SIGHUP, [](pty_session& p) { p.send_signal(SIGHUP); }},
      {"closed terminal", SIGHUP, [](pty_session& p) { p.hang_up(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    hold_slow_file = true;
    to_downloads();
    type("2");
    ASSERT_TRUE(program->expect("已下载 ")) << program->unconsumed();
    ASSERT_EQ(names(), std::vector<std::string>{"18-3.txt.part"});
    c.send(*program);
    int status = program->wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signo);
    EXPECT_EQ(names(), std::vector<std::string>{});
    hold_slow_file = false;
    restart();
  }
}

// The program's own waits: a 503 asking for more than 60 s ends the save at
// once; one without Retry-After is tried again after 1 s, which the progress
// line says; Ctrl-C while a broken save waits or tries again leaves nothing.
TEST_F(DownloadRoads, BrokenSaveWaitsAsThePlanSays) {
  to_downloads();
  busy_retry_after = "61";
  busy_answers = 1;
  std::string busy = save("2");
  EXPECT_NE(busy.find("请求出错,错误代码:503\r\n"), std::string::npos) << busy;
  EXPECT_EQ(busy.find("连接中断"), std::string::npos) << busy;
  EXPECT_EQ(busy_answers, 0);
  EXPECT_EQ(names(), std::vector<std::string>{});
  step("", book18);
  step("d", downloads, "正在加载下载页...\n");
  busy_retry_after = nullptr;
  busy_answers = 1;
  std::string waited = save("2");
  EXPECT_NE(waited.find("\r连接中断,1秒后重试(1/5)\x1b[K"), std::string::npos) << waited;
  EXPECT_NE(waited.find("已保存: " + folder + "/18-3.txt\r\n"), std::string::npos) << waited;
  EXPECT_EQ(names(), std::vector<std::string>{"18-3.txt"});
  EXPECT_EQ(std::filesystem::file_size(folder + "/18-3.txt"), kSlowFileSize);
  step("", book18);
  step("d", downloads, "正在加载下载页...\n");
  cut_slow_file = true;
  type("2");
  ASSERT_TRUE(program->expect("连接中断,1秒后重试(1/5)")) << program->unconsumed();
  program->send_raw("\x03");
  int status = program->wait_exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(names(), std::vector<std::string>{"18-3.txt"});
}

// With output into a pipe, the same road saves the file without any
// progress line or terminal control.
TEST_F(DownloadRoads, PipedOutputHasNoProgressLine) {
  program.reset();
  std::vector<std::string> argv = testing::program_against(site.url());
  argv.insert(argv.end(), {"--download-dir", folder});
  testing::process_result r =
      testing::run_program(argv, testing::clean_settings_env(), "0\n2\n5\nd\n2\n\nb\nb\nq\n");
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << r.err;
  const std::string& out = r.out;
  EXPECT_NE(out.find("\n已保存: " + folder + "/18-3.txt\n按回车键返回"), std::string::npos) << out;
  EXPECT_EQ(out.find("已下载"), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(names(), std::vector<std::string>{"18-3.txt"});
}

// Without a download folder and without any opener on PATH, the link is
// shown for copying, and the details come back after Enter.
TEST_F(Roads, LinkShownWhenNoOpenerStarts) {
  std::string empty = spy.dir + "/empty";
  std::filesystem::create_directory(empty);
  program = std::make_unique<pty_session>(testing::program_against(site.url()),
                                          std::vector<std::string>{"PATH=" + empty});
  next();
  step("0", home_screen, loaded);
  type("2");
  next();
  step("5", detail_screen(18), "正在加载详情...\n");
  step("d",
       screen_of(
           {rule, "[ b ] 返回", "[ 0 ] ['线路一']", "[ 1 ] ['线路二']", "[ 2 ] ['线路三']", rule}),
       "正在加载下载页...\n");
  type("1");
  EXPECT_TRUE(program->expect("无法打开下载链接,请复制到浏览器中打开:\r\n" + site.url() +
                              "/files/18-2.txt\r\n按回车键返回"))
      << program->unconsumed();
  step("", detail_screen(18));
  EXPECT_TRUE(spy.calls(0, 0).empty());
  program->send_raw("\x04");
  expect_exit_status_zero();
}

}  // namespace
}  // namespace velmarra
