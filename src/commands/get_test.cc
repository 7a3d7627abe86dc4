// get with many books, through the real program against the real HTTPS test
// server: the links from the command line or from standard input, the books
// in order on one connection, failures that let the next book go on, the
// summary, the statuses, the JSON document and --skip-existing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "settings/checks.h"
#include "testing/folder.h"
#include "testing/pages.h"
#include "testing/process.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using json = nlohmann::json;
using namespace std::string_literals;

// Books /post/1 to /post/3, each with one file b{n}.txt holding "第{n}本";
// /post/empty has no download box, /post/404 is missing, and the one file
// of /post/gone is missing.
struct shelf {
  shelf() {
    const std::string u = server.url();
    for (const std::string n : {"1", "2", "3"}) {
      server.set("/post/" + n, {pages::book({{"书" + n}, "", "/download/" + n, "", ""})});
      server.set("/download/" + n,
                 {pages::download({"下载", {{"b" + n + ".txt", u + "/files/b" + n + ".txt"}}})});
      server.set("/files/b" + n + ".txt", {"第" + n + "本", 200, "text/plain"});
    }
    server.set("/post/empty", {pages::book({{"无下载"}, "", std::nullopt, "", ""})});
    server.set("/post/gone", {pages::book({{"没了"}, "", "/download/gone", "", ""})});
    server.set("/download/gone",
               {pages::download({"下载", {{"gone.txt", u + "/files/gone.txt"}}})});
  }

  // Runs the program in `folder.path`, with `input` on its standard input
  // and then the shell's `redirect` ("<&-", ">&-", ...).
  testing::process_result run(const std::vector<std::string>& args,
                              const testing::temp_folder& folder, const std::string& input = "",
                              const std::string& redirect = "") {
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" " + redirect,
                                     folder.path};
    for (const auto& a : testing::program_against(server.url())) argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::run_program(argv, testing::clean_settings_env(), input);
  }

  // The requests of a book, fetched whole.
  static std::vector<std::string> book_requests(const std::string& n) {
    return {"/post/" + n, "/download/" + n, "/files/b" + n + ".txt"};
  }

  testing::test_server server;
};

int exit_status(const testing::process_result& r) {
  return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

TEST(GetMany, BooksInOrderOnOneConnectionFromArgumentsOrInput) {
  struct row {
    std::string label;
    std::vector<std::string> args;
    std::string input;
  };
  const std::vector<row> rows = {
      {"arguments", {"get", "/post/1", "/post/2", "/post/3"}, ""},
      {"arguments after --", {"get", "/post/1", "--", "/post/2", "/post/3"}, ""},
      {"arguments all after --", {"get", "--", "/post/1", "/post/2", "/post/3"}, ""},
      // As `latest` and `search` write them, with comments, blank lines,
      // blanks around, CRLF line ends, bytes that are not UTF-8 in a title,
      // a listed book without a link and a last line without its end.
      {"input",
       {"get", "-"},
       "# 书单\n"
       "\n"
       "  \t \r\n"
       "书一\t/post/1\r\n"
       "  # /post/9 留到以后\n"
       "无链接\t\n"
       "\xff\xfe\x80\t  /post/2  \n"
       "\t\t/post/3"},
      // As `home` and `rank` write them: the link is the last of their
      // fields.
      {"home and rank lines",
       {"get", "-"},
       "book\t书一\t/post/1\nyear\t2\t书二\t/post/2\nweek\t1\t书三\t/post/3\n"},
      // Lone CR line ends, a blank line among them.
      {"CR line ends", {"get", "-"}, "书一\t/post/1\r书二\t/post/2\r\r书三\t/post/3\r"},
      // As Notepad saves a list: a byte-order mark first.
      {"byte-order mark", {"get", "-"}, "\xEF\xBB\xBF/post/1\r\n/post/2\r\n/post/3\r\n"},
  };
  for (const auto& r : rows) {
    shelf site;
    testing::temp_folder folder;
    testing::process_result result = site.run(r.args, folder, r.input);
    EXPECT_EQ(exit_status(result), 0) << r.label << result.err;
    EXPECT_EQ(result.out, "已保存: b1.txt\n已保存: b2.txt\n已保存: b3.txt\n") << r.label;
    EXPECT_EQ(result.err, "共 3 本:已保存 3 个文件,0 本失败\n") << r.label;
    std::vector<std::string> requests;
    for (const std::string n : {"1", "2", "3"}) {
      auto book = shelf::book_requests(n);
      requests.insert(requests.end(), book.begin(), book.end());
    }
    EXPECT_EQ(site.server.targets(), requests) << r.label;
    EXPECT_EQ(site.server.connections(), 1U) << r.label;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"b1.txt", "b2.txt", "b3.txt"}));
    EXPECT_EQ(folder.read("b2.txt"), "第2本");
  }
}

TEST(GetMany, AFailedBookLetsTheNextGoOn) {
  struct row {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string missing = "请求出错,错误代码:404\n";
  const std::vector<row> rows = {
      // With many books, each failure line names its book: a page that
      // could not be fetched, a file that could not be saved.
      {{"get", "/post/1", "/post/404", "/post/gone", "/post/2"},
       1,
       "已保存: b1.txt\n已保存: b2.txt\n",
       "velmarra: /post/404: " + missing + "velmarra: /post/gone: " + missing +
           "共 4 本:已保存 2 个文件,2 本失败\n"},
      // With many books, one with nothing to save is a failure that says so.
      {{"get", "/post/empty", "/post/3"},
       1,
       "已保存: b3.txt\n",
       "velmarra: 没有找到下载链接:/post/empty\n共 2 本:已保存 1 个文件,1 本失败\n"},
      {{"get", "/post/1", "/post/2", "--file", "2"},
       3,
       "",
       "velmarra: 没有找到下载链接:/post/1\nvelmarra: 没有找到下载链接:/post/2\n"
       "共 2 本:已保存 0 个文件,2 本失败\n"},
      // One book alone: its line as it is.
      {{"get", "/post/404"}, 1, "", "velmarra: " + missing},
      {{"get", "/post/gone"}, 1, "", "velmarra: " + missing},
  };
  for (const auto& r : rows) {
    shelf site;
    testing::temp_folder folder;
    testing::process_result result = site.run(r.args, folder);
    const std::string label = ::testing::PrintToString(r.args);
    EXPECT_EQ(exit_status(result), r.status) << label;
    EXPECT_EQ(result.out, r.out) << label;
    EXPECT_EQ(result.err, r.err) << label;
  }
  // A link's password never reaches the line that names it.
  shelf site;
  testing::temp_folder folder;
  testing::process_result result =
      site.run({"get", "https://me:secret@no-such-host.invalid/post/1", "/post/3"}, folder);
  EXPECT_EQ(exit_status(result), 1);
  EXPECT_TRUE(result.err.starts_with("velmarra: https://***@no-such-host.invalid/post/1: "))
      << result.err;
  EXPECT_EQ(result.err.find("secret"), std::string::npos) << result.err;
}

TEST(GetMany, JsonListsSavedFilesAndFailedBooks) {
  shelf site;
  testing::temp_folder folder;
  // A link of a host whose name is not found: a failure without a
  // response, which is not tried again (a refused connection would be).
  const std::string refused = "https://no-such-host.invalid/post/1";
  testing::process_result result =
      site.run({"get", "--json", "-"}, folder, "/post/1\n/post/404\n" + refused + "\n/post/2\n");
  EXPECT_EQ(exit_status(result), 1);
  const json document = json::parse(result.out);
  EXPECT_EQ(document["saved"], json::parse(R"(["b1.txt","b2.txt"])"));
  EXPECT_EQ(document["existing"], json::array());
  ASSERT_EQ(document["failed"].size(), 2U) << result.out;
  EXPECT_EQ(document["failed"][0],
            json::parse(R"({"link":"/post/404","error":"请求出错,错误代码:404"})"));
  // The link as given; its error the line of a fetch without a response.
  EXPECT_EQ(document["failed"][1]["link"], refused);
  EXPECT_TRUE(document["failed"][1]["error"].get<std::string>().starts_with("请求出错,错误信息:"));
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
  EXPECT_TRUE(result.err.starts_with(
      "velmarra: /post/404: 请求出错,错误代码:404\nvelmarra: " + refused + ": 请求出错,错误信息:"))
      << result.err;
  EXPECT_TRUE(result.err.ends_with("\n共 4 本:已保存 2 个文件,2 本失败\n")) << result.err;
  EXPECT_EQ(site.server.targets().size(), 7U);
}

TEST(GetMany, SkipExistingFetchesOnlyWhatIsNew) {
  shelf site;
  constexpr size_t kSize = size_t{32} << 20;
  const std::string chunk(size_t{1} << 16, 'k');
  std::atomic<size_t> sent{0};
  site.server.handle("/files/b1.txt", [&](const httplib::Request&, httplib::Response& res) {
    sent = 0;
    res.set_content_provider(kSize, "text/plain",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               const size_t n = std::min({length, chunk.size(), kSize - offset});
                               if (!sink.write(chunk.data(), n)) return false;
                               sent += n;
                               return true;
                             });
  });
  testing::temp_folder folder;
  testing::process_result first = site.run({"get", "/post/1", "/post/2"}, folder);
  ASSERT_EQ(exit_status(first), 0) << first.err;
  EXPECT_EQ(sent, kSize);
  // Book 3 is new in the second run.
  testing::process_result again =
      site.run({"get", "--skip-existing", "/post/1", "/post/2", "/post/3"}, folder);
  EXPECT_EQ(exit_status(again), 0) << again.err;
  EXPECT_EQ(again.out, "已存在: b1.txt\n已存在: b2.txt\n已保存: b3.txt\n");
  // Saved counts what this run wrote.
  EXPECT_EQ(again.err, "共 3 本:已保存 1 个文件,已存在 2 个,0 本失败\n");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"b1.txt", "b2.txt", "b3.txt"}));
  EXPECT_EQ(folder.read("b1.txt").size(), kSize);
  EXPECT_LT(sent, kSize / 4);
  // The document tells what is new apart from what was there.
  testing::process_result listed =
      site.run({"get", "--skip-existing", "--json", "/post/2", "/post/404"}, folder);
  EXPECT_EQ(exit_status(listed), 1);
  EXPECT_EQ(json::parse(listed.out), json::parse(R"({"saved":[],"existing":["b2.txt"],
      "failed":[{"link":"/post/404","error":"请求出错,错误代码:404"}]})"));
  EXPECT_EQ(listed.err,
            "velmarra: /post/404: 请求出错,错误代码:404\n"
            "共 2 本:已保存 0 个文件,已存在 1 个,1 本失败\n");
  // Without it, a taken name is never replaced.
  testing::process_result copy = site.run({"get", "/post/2"}, folder);
  EXPECT_EQ(copy.out, "已保存: b2 (1).txt\n");
}

TEST(GetMany, BadUsageOrNoLinkWritesNothingElse) {
  struct row {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  };
  const std::vector<row> rows = {
      {{"get", "-", "/post/1"},
       "",
       2,
       "velmarra: 链接 - 不能和其他链接同时给出(见 velmarra get --help)\n"},
      {{"get", "/post/1", "-"},
       "/post/2\n",
       2,
       "velmarra: 链接 - 不能和其他链接同时给出(见 velmarra get --help)\n"},
      {{"get", "/post/1", ""}, "", 2, "velmarra: 缺少链接 LINK(见 velmarra get --help)\n"},
      {{"get", "-"}, "", 3, "velmarra: 标准输入里没有链接\n"},
      {{"get", "-", "--json"},
       "# 还没有书\n\n   \n无链接\t\r\n",
       3,
       "velmarra: 标准输入里没有链接\n"},
      // A NUL would end the address early: the line is refused whole,
      // shown safely, before any book is fetched.
      {{"get", "-"},
       "/post/1\n书\t/post/\0"
       "2?x\n"s,
       2,
       "velmarra: 不是站点的链接:/post/\uFFFD2?x(应以 / 或 http:// https:// 开头)\n"},
      // Every line is a link as the command line takes it; a control
      // sequence is shown safely.
      {{"get", "-"},
       "/post/1\npost/2\n",
       2,
       "velmarra: 不是站点的链接:post/2(应以 / 或 http:// https:// 开头)\n"},
      {{"get", "-"},
       "/post/\x1b[2J\n",
       2,
       "velmarra: 不是站点的链接:/post/\uFFFD[2J(应以 / 或 http:// https:// 开头)\n"},
      // More input than any list of books is refused unread.
      {{"get", "-"},
       std::string(size_t{5} << 20, '#'),
       2,
       "velmarra: 标准输入超过 4 MiB,没有读取任何链接(见 velmarra get --help)\n"},
  };
  for (const auto& r : rows) {
    shelf site;
    testing::temp_folder folder;
    testing::process_result result = site.run(r.args, folder, r.input);
    const std::string label = ::testing::PrintToString(r.args);
    EXPECT_EQ(exit_status(result), r.status) << label;
    EXPECT_EQ(result.err, r.err) << label;
    EXPECT_EQ(result.out, "") << label;
    EXPECT_TRUE(site.server.targets().empty()) << label;
    EXPECT_TRUE(folder.names().empty()) << label;
  }
}

// A book alone with nothing to save is nothing found: one line that says
// what, nothing on standard output, nothing saved.
TEST(GetMany, NothingToSaveSaysWhat) {
  shelf site;
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> requests;
    std::string err;
  };
  const std::vector<std::string> book = {"/post/1", "/download/1"};
  const std::string one_file = "velmarra: 这本书只有 1 个下载文件\n";
  const std::vector<row> rows = {
      {{"get", "/post/empty"}, {"/post/empty"}, "velmarra: 没有找到下载链接:/post/empty\n"},
      {{"get", "/post/1", "--file", "2"}, book, one_file},
      {{"get", "/post/1", "--file", "99999999999999999999"}, book, one_file},
  };
  for (const auto& r : rows) {
    for (const char* json_flag : {"", "--json"}) {
      std::vector<std::string> args = r.args;
      if (*json_flag != '\0') args.push_back(json_flag);
      site.server.clear_requests();
      testing::temp_folder folder;
      testing::process_result result = site.run(args, folder);
      const std::string label = ::testing::PrintToString(args);
      EXPECT_EQ(exit_status(result), 3) << label;
      EXPECT_EQ(result.out, "") << label;
      EXPECT_EQ(result.err, r.err) << label;
      EXPECT_EQ(site.server.targets(), r.requests) << label;
      EXPECT_TRUE(folder.names().empty()) << label;
    }
  }
}

// Standard streams that can't be used: input that can't be read is no empty
// list of links, and output that can't be written (closed when the program
// started) fails the command once the books are saved.
TEST(GetMany, StandardStreamsThatCantBeUsed) {
  const auto reason = [](int code) {
    return system_message(std::error_code(code, std::generic_category()));
  };
  const std::string unwritable = "velmarra: 无法写入标准输出:" + reason(EBADF) + "\n";
  struct row {
    std::string redirect;
    std::vector<std::string> args;
    std::string err;
    std::vector<std::string> saved;
  };
  const std::vector<row> rows = {
      {"<&-", {"get", "-"}, "velmarra: 无法读取标准输入:" + reason(EBADF) + "\n", {}},
      // The working folder itself.
      {"<.", {"get", "-"}, "velmarra: 无法读取标准输入:" + reason(EISDIR) + "\n", {}},
      {">&-", {"get", "/post/1"}, unwritable, {"b1.txt"}},
      {">&-",
       {"get", "/post/1", "/post/2"},
       unwritable + "共 2 本:已保存 2 个文件,0 本失败\n",
       {"b1.txt", "b2.txt"}},
  };
  for (const auto& r : rows) {
    shelf site;
    testing::temp_folder folder;
    testing::process_result result = site.run(r.args, folder, "/post/3\n", r.redirect);
    const std::string label = r.redirect + " " + ::testing::PrintToString(r.args);
    EXPECT_EQ(exit_status(result), 1) << label;
    EXPECT_EQ(result.err, r.err) << label;
    EXPECT_EQ(result.out, "") << label;
    EXPECT_EQ(folder.names(), r.saved) << label;
    if (r.saved.empty()) {
      EXPECT_TRUE(site.server.targets().empty()) << label;
    }
  }
}

// Two runs of one job that overlap: the second finds the ".part" that the
// first is writing and takes it for the file, making no copy. A ".part" that
// no run writes any more (its run was killed) is named, and left alone.
TEST(GetMany, SkipExistingTakesAFileAnotherRunIsWriting) {
  shelf site;
  const std::string body(200000, 'x');
  constexpr size_t kBefore = 1000;  // bytes of the first answer before it waits
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> answers{0};
  site.server.handle("/files/b1.txt", [&](const httplib::Request&, httplib::Response& res) {
    const bool first = answers++ == 0;
    res.set_content_provider(
        body.size(), "text/plain",
        [&, first](size_t offset, size_t length, httplib::DataSink& sink) {
          if (first && offset >= kBefore) {
            std::unique_lock<std::mutex> lock(m);
            cv.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
          }
          const size_t end = first && offset < kBefore ? kBefore : body.size();
          return sink.write(body.data() + offset, std::min(length, end - offset));
        });
  });
  testing::temp_folder folder;
  testing::process_result first;
  std::thread first_run([&] { first = site.run({"get", "--skip-existing", "/post/1"}, folder); });
  // Until the first run has written bytes into its ".part".
  const std::string part = folder.path + "/b1.txt.part";
  std::error_code error;
  for (int i = 0; i < 3000 && !(std::filesystem::file_size(part, error) > 0 && !error); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  testing::process_result second = site.run({"get", "--skip-existing", "/post/1"}, folder);
  {
    std::lock_guard<std::mutex> lock(m);
    released = true;
  }
  cv.notify_all();
  first_run.join();
  EXPECT_EQ(exit_status(second), 0) << second.err;
  EXPECT_EQ(second.out, "已存在: b1.txt\n");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(exit_status(first), 0) << first.err;
  EXPECT_EQ(first.out, "已保存: b1.txt\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"b1.txt"});
  EXPECT_TRUE(folder.read("b1.txt") == body);
  EXPECT_EQ(answers, 2);

  testing::temp_folder left;
  left.write("b2.txt.part", "第2");
  testing::process_result stale = site.run({"get", "--skip-existing", "/post/2"}, left);
  EXPECT_EQ(exit_status(stale), 1);
  EXPECT_EQ(stale.out, "");
  EXPECT_EQ(stale.err,
            "velmarra: 保存失败:b2.txt.part 是中断的下载留下的未完成文件,"
            "没有程序在写入它;删除它后再试\n");
  EXPECT_EQ(left.names(), std::vector<std::string>{"b2.txt.part"});
  EXPECT_EQ(left.read("b2.txt.part"), "第2");
}

}  // namespace
}  // namespace velmarra
