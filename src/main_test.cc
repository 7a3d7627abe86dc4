// The real program under a pseudo-terminal, talking to a test server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "testing/pages.h"
#include "testing/pty.h"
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
  // The screen is cleared through the terminal.
  EXPECT_NE(program.output().find("\x1b[H\x1b[2J\x1b[3J"), std::string::npos);
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/"});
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
