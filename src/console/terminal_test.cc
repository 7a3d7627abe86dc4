// The standard streams a program is started without: each keeps its place
// with a stand-in that no later file can take, and using it still fails.
#include "console/terminal.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <cstdint>

#include "base/windows_api.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velmarra {
namespace {

#ifdef _WIN32

TEST(StandardStreams, MissingOrDeadHandlesGetStandInsThatFail) {
  const HANDLE saved_in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE saved_out = GetStdHandle(STD_OUTPUT_HANDLE);
  // Output missing; input a value under which the process holds no handle.
  const auto dead = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x00FFFFF0));
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  SetStdHandle(STD_INPUT_HANDLE, dead);
  terminal::reserve_standard_streams();
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const bool out_held = GetFileType(out) != FILE_TYPE_UNKNOWN;
  const bool in_held = in != dead && GetFileType(in) != FILE_TYPE_UNKNOWN;
  char c = 'x';
  DWORD done = 0;
  const bool wrote = WriteFile(out, &c, 1, &done, nullptr) != 0;
  const bool read = ReadFile(in, &c, 1, &done, nullptr) != 0;
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out);
  SetStdHandle(STD_INPUT_HANDLE, saved_in);
  if (out_held) CloseHandle(out);
  if (in_held) CloseHandle(in);
  EXPECT_TRUE(out_held);
  EXPECT_TRUE(in_held);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(read);
}

#else

TEST(StandardStreams, ClosedDescriptorsGetStandInsThatFail) {
  const int saved_in = ::dup(STDIN_FILENO);
  const int saved_out = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved_in, 0);
  ASSERT_GE(saved_out, 0);
  ::close(STDIN_FILENO);
  ::close(STDOUT_FILENO);
  terminal::reserve_standard_streams();
  // The next file opened takes a number past the streams'.
  const int next = ::open("/dev/null", O_RDWR);
  char c = 'x';
  const bool wrote = ::write(STDOUT_FILENO, &c, 1) == 1;
  const int write_error = errno;
  const bool read = ::read(STDIN_FILENO, &c, 1) >= 0;
  const int read_error = errno;
  ::close(next);
  ::dup2(saved_in, STDIN_FILENO);
  ::dup2(saved_out, STDOUT_FILENO);
  ::close(saved_in);
  ::close(saved_out);
  EXPECT_GT(next, STDERR_FILENO);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(write_error, EBADF);
  EXPECT_FALSE(read);
  EXPECT_EQ(read_error, EBADF);
}

#endif

}  // namespace
}  // namespace velmarra
