// The real program under a pseudo-terminal, talking to a test server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "site/failure.h"
#include "testing/pages.h"
#include "testing/process.h"
#include "testing/pty.h"
#include "testing/screen.h"
#include "testing/screen_diff.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using testing::pty_session;

TEST(Program, StartMenuHomeFetchHomeMenuAndQuit) {
  testing::test_server server;
  server.set("/", {pages::home({{{"玄幻", "", {}}, {"全部", "", {}}}})});
  pty_session program(testing::program_against(server.url()));
  ASSERT_TRUE(program.expect(" Velmarra小说下载器 v1.1\r\n"));
  ASSERT_TRUE(program.expect("[ 0 ] 获取线上页面\r\n"));
  ASSERT_TRUE(program.expect("请输入: "));
  program.send_line("0");
  ASSERT_TRUE(program.expect("开始读取...\r\n读取完成!\r\n")) << program.output();
  ASSERT_TRUE(program.expect("[ s ] 搜索\r\n[ 0 ] 玄幻\r\n━━━━━━━━━━━━━━━━━━━━\r\n请输入: "));
  EXPECT_EQ(program.output().find("全部"), std::string::npos);
  program.send_line("q");
  ASSERT_TRUE(program.expect("再见~\r\n"));
  int status = program.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The screen is cleared through the terminal, its scrollback kept.
  EXPECT_NE(program.output().find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_EQ(program.output().find("\x1b[3J"), std::string::npos);
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/"});
}

// A home page that can't be fetched: from a port nobody listens on, or
// answered with a status.
struct failing_home {
  const char* name;
  int status;  // 0: no server at all
  bool hint;   // whether the line naming velmarra check follows
};
const failing_home kFailingHomes[] = {
    {"closed port", 0, true}, {"403", 403, true},  {"429", 429, true},
    {"503", 503, true},       {"404", 404, false}, {"500", 500, false},
};

// The site's address for `home`, kept up by `server` when it answers.
std::string site_of(const failing_home& home, testing::test_server& server) {
  if (home.status != 0) {
    server.set("/", {"", home.status});
    return server.url();
  }
  int port = 0;
  {
    testing::test_server gone;
    port = gone.port;
  }
  return "https://127.0.0.1:" + std::to_string(port);
}

std::string failure_line(const failing_home& home) {
  return home.status == 0 ? transfer_failure_line(CURLE_COULDNT_CONNECT)
                          : status_failure_line(home.status);
}

TEST(Program, AFailedFetchStaysOnATerminalUntilEnterIsPressed) {
  for (const failing_home& home : kFailingHomes) {
    testing::test_server server;
    pty_session program(testing::program_against(site_of(home, server)));
    ASSERT_TRUE(program.expect("请输入: ")) << home.name;
    program.send_line("0");
    // The line, the hint for a failure that check can explain, and the
    // prompt, with no clear in between.
    std::string held = "开始读取...\r\n" + failure_line(home) + "\r\n";
    if (home.hint) held += "提示:运行 velmarra check 可以查看是哪一步出了问题\r\n";
    held += "按回车键返回";
    ASSERT_TRUE(program.expect(held)) << home.name << ": " << program.output();
    EXPECT_EQ(program.unconsumed().find("[ q ] 退出"), std::string::npos) << home.name;
    program.send_line("");
    ASSERT_TRUE(program.expect("[ s ] 搜索\r\n━━━━━━━━━━━━━━━━━━━━\r\n请输入: ")) << home.name;
    program.send_line("q");
    ASSERT_TRUE(program.expect("再见~\r\n")) << home.name;
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << home.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << home.name;
  }
  // The end of input at that prompt ends the run, as at any prompt.
  testing::test_server server;
  pty_session program(testing::program_against(site_of(kFailingHomes[0], server)));
  ASSERT_TRUE(program.expect("请输入: "));
  program.send_line("0");
  ASSERT_TRUE(program.expect("按回车键返回"));
  program.send_raw("\x04");
  int status = program.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(program.unconsumed().find("[ q ] 退出"), std::string::npos);
}

TEST(Program, AFailedFetchInAPipeIsFollowedAtOnceByTheClear) {
  const std::string rule = "━━━━━━━━━━━━━━━━━━━━";
  for (const failing_home& home : kFailingHomes) {
    testing::test_server server;
    testing::process_result r = testing::run_program(
        testing::program_against(site_of(home, server)), testing::clean_settings_env(), "0\nq\n");
    ASSERT_TRUE(WIFEXITED(r.status)) << home.name;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << home.name;
    EXPECT_SCREEN_EQ(r.out, testing::cleared() +
                                testing::lines({" Velmarra小说下载器 v1.1", rule, "[ q ] 退出",
                                                "[ s ] 搜索", "[ 0 ] 获取线上页面", rule}) +
                                "请输入: " + testing::cleared() +
                                testing::lines({"开始读取...", failure_line(home)}) +
                                testing::cleared() +
                                testing::lines({rule, "[ q ] 退出", "[ s ] 搜索", rule}) +
                                "请输入: " + testing::cleared() + testing::lines({"再见~"}))
        << home.name;
    EXPECT_EQ(r.err, "") << home.name;
  }
}

TEST(Program, EndOfInputEndsTheRunWithStatusZero) {
  pty_session program({VELMARRA_BINARY});
  ASSERT_TRUE(program.expect("请输入: "));
  program.send_raw("\x04");  // Ctrl-D at the start of a line
  int status = program.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Program, InterruptEndsTheRun) {
  pty_session program({VELMARRA_BINARY});
  ASSERT_TRUE(program.expect("请输入: "));
  program.send_raw("\x03");
  int status = program.wait_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// Without any setting the program goes to the site and trusts the CA it was
// built with: a build of its own for a server on a port derived from the
// build folder (run under a ctest resource lock, the one test that uses it).
TEST(BuildDefaults, SiteAndCertificatesComeFromTheBuild) {
  testing::copy_ca_to(VELMARRA_E2E_CA);
  testing::test_server server(testing::pki().good, VELMARRA_E2E_PORT);
  server.set("/", {pages::home({{{"玄幻", "", {}}, {"全部", "", {}}}})});
  pty_session program({VELMARRA_E2E_BINARY});
  ASSERT_TRUE(program.expect("请输入: "));
  program.send_line("0");
  ASSERT_TRUE(program.expect("读取完成!\r\n")) << program.output();
  ASSERT_TRUE(program.expect("[ 0 ] 玄幻\r\n"));
  program.send_line("q");
  ASSERT_TRUE(program.expect("再见~\r\n"));
  int status = program.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/"});
}

}  // namespace
}  // namespace velmarra
