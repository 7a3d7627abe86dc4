// Console faults on the real program: input that ends at any prompt, very
// long lines, bytes that are not UTF-8, and the keyboard interrupt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "testing/pages.h"
#include "testing/process.h"
#include "testing/pty.h"
#include "testing/server.h"

namespace velmarra {
namespace {

struct run_result {
  int status = -1;
  std::string output;
};

// Runs the program (`argv`) with `input` as its whole standard input (a
// file, as when input is redirected) and collects its output. A program that
// has not ended after 30 s is killed.
run_result run_with_input(const std::vector<std::string>& argv, const std::string& input) {
  std::string path = ::testing::TempDir() + "velmarra-input-XXXXXX";
  int in = ::mkstemp(path.data());
  if (in < 0) return {};
  for (size_t done = 0; done < input.size();) {
    ssize_t n = ::write(in, input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(in);
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> env_strings =
      testing::environment_with(testing::clean_settings_env());
  std::vector<char*> env;
  for (const auto& e : env_strings) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  run_result r;
  if (spawned == 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buf[65536];
    while (std::chrono::steady_clock::now() < deadline && r.output.size() < (64U << 20)) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      r.output.append(buf, static_cast<size_t>(n));
    }
    // The output closes a moment before the program is reaped.
    pid_t done = 0;
    while ((done = ::waitpid(pid, &r.status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      ::usleep(1000);
    }
    if (done != pid) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      r.status = -1;
    }
  }
  ::close(out[0]);
  ::unlink(path.c_str());
  return r;
}

std::string typed(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (auto l : lines) {
    s += l;
    s += '\n';
  }
  return s;
}

const std::string kRule = "━━━━━━━━━━━━━━━━━━━━";

// A small site with one category of two books: one with a download page
// whose only link is not a web address, one without a download link.
void serve_site(testing::test_server& server) {
  server.set("/", {pages::home({{{"玄幻", "", {{"书一", "/post/1"}, {"书二", "/post/2"}}},
                                 {"全部", "", {}}}})});
  server.set("/post/1", {pages::book({{"书一"}, "", "/download/1"})});
  server.set("/post/2", {pages::book({{"书二"}, "", {}})});
  server.set("/download/1", {pages::download({"", {{"坏", "javascript:alert(1)"}}})});
  server.set("/index.php", {pages::list({"", {{"书一", "/post/1"}}})});
}

TEST(ConsoleInput, EndOfInputAtEveryPromptEndsTheRunWithStatusZero) {
  testing::test_server server;
  const std::vector<std::string> program = testing::program_against(server.url());
  serve_site(server);
  struct {
    std::initializer_list<std::string_view> input;
    std::string ending;  // the prompt where input ran out, and the line end
  } cases[] = {
      {{}, "[ 0 ] 获取线上页面\n" + kRule + "\n请输入: \n"},
      {{"q"}, "拜拜~ (:3[▓▓▓] (按任意键退出)\n"},
      {{"x"}, "请输入正确的指令\n"},
      {{"s"}, " 搜索请输入书名 \n" + kRule + "\n请输入书名: \n"},
      {{"s", " "}, "书名不能为空!\n"},
      {{"s", "书"}, "-------page 1-------\n请输入: \n"},
      {{"s", "书", "7"}, "请输入正确的指令\n"},
      {{"0"}, "[ 0 ] 玄幻\n" + kRule + "\n请输入: \n"},
      {{"0", "0"}, "[ 1 ] 书二\n" + kRule + "\n请输入: \n"},
      {{"0", "0", "1"}, "[ 详情 ] \n" + kRule + "\n请输入: \n"},
      {{"0", "0", "1", "d"}, "没有找到下载链接\n"},
      {{"0", "0", "0", "d"}, "[ 0 ] ['坏']\n" + kRule + "\n请输入: \n"},
      {{"0", "0", "0", "d", "0"}, "不支持的下载链接\n"},
  };
  for (const auto& c : cases) {
    std::string input = typed(c.input);
    run_result r = run_with_input(program, input);
    ASSERT_TRUE(WIFEXITED(r.status)) << input;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << input;
    EXPECT_TRUE(r.output.ends_with(c.ending))
        << input << "\n---\n"
        << r.output.substr(r.output.size() > 300 ? r.output.size() - 300 : 0);
  }
}

TEST(ConsoleInput, MegabyteLinesAreReadWhole) {
  testing::test_server server;
  const std::vector<std::string> program = testing::program_against(server.url());
  serve_site(server);
  const std::string line(1 << 20, 'a');
  // As a menu command, the long line is one command that gets one pause, and
  // the lines after it are read as typed.
  run_result menu = run_with_input(program, typed({line, "", "q", ""}));
  ASSERT_TRUE(WIFEXITED(menu.status));
  EXPECT_EQ(WEXITSTATUS(menu.status), 0);
  size_t pauses = 0;
  for (size_t at = 0; (at = menu.output.find("请输入正确的指令", at)) != std::string::npos; ++at) {
    ++pauses;
  }
  EXPECT_EQ(pauses, 1U);
  EXPECT_TRUE(menu.output.ends_with("拜拜~ (:3[▓▓▓] (按任意键退出)")) << menu.output.size();

  // As a title, it is searched for: a request that long fails (here in the
  // client, which caps a request at 1 MB) with one error line, and the
  // search prompt comes back.
  run_result search = run_with_input(program, typed({"s", line, "b"}));
  ASSERT_TRUE(WIFEXITED(search.status));
  EXPECT_EQ(WEXITSTATUS(search.status), 0);
  size_t failed = search.output.find("开始读取...\n请求出错,错误");
  ASSERT_NE(failed, std::string::npos);
  size_t after = search.output.find('\n', failed + std::string_view("开始读取...\n").size());
  EXPECT_EQ(search.output.substr(after + 1, 41 + kRule.size()), std::string(41, '\n') + kRule);
}

TEST(ConsoleInput, BytesThatAreNotUtf8AreSearchedAsReplacementCharacters) {
  testing::test_server server;
  const std::vector<std::string> program = testing::program_against(server.url());
  serve_site(server);
  // A lone continuation byte, a truncated three-byte sequence before a
  // whole character, an overlong form, and a byte that never occurs.
  run_result r = run_with_input(program, typed({"s", "\x80\xe6\x98星\xc0\xaf\xff", "b"}));
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_EQ(server.targets(), std::vector<std::string>{
                                  "/index.php?keyword=%EF%BF%BD%EF%BF%BD%E6%98%9F%EF%BF%BD%EF%BF%BD"
                                  "%EF%BF%BD&page=1"});
}

TEST(ConsoleInput, InterruptDuringAFetchEndsTheRunOnAFreshLine) {
  testing::test_server server;
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  server.handle("/", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
    res.set_content("late", "text/html");
  });
  testing::pty_session session(testing::program_against(server.url()));
  ASSERT_TRUE(session.expect("请输入: "));
  session.send_line("0");
  ASSERT_TRUE(session.expect("开始读取...\r\n"));
  session.send_raw("\x03");
  int status = session.wait_exit(10);
  {
    std::lock_guard<std::mutex> lock(m);
    released = true;
  }
  cv.notify_all();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  // The terminal echoes ^C; the program's line end leaves the shell's prompt
  // at the start of a line.
  EXPECT_TRUE(session.unconsumed().ends_with("\r\n")) << session.unconsumed();
}

}  // namespace
}  // namespace velmarra
