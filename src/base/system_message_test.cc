#include "base/system_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ios>
#include <string>

namespace velmarra {
namespace {

TEST(SystemMessage, CommonErrorsReadInChineseTheRestAsTheSystemSays) {
  struct {
    int code;
    const char* text;
  } cases[] = {
      {ENOENT, "没有这个文件或目录"}, {EACCES, "没有权限"}, {EPERM, "没有权限"},
      {ENOTDIR, "不是目录"},          {EISDIR, "是目录"},   {ENOSPC, "磁盘空间不足"},
#ifdef EDQUOT
      {EDQUOT, "超出磁盘配额"},
#endif
      {EROFS, "只读文件系统"},        {EFBIG, "文件过大"},  {ENAMETOOLONG, "名字太长"},
      {EIO, "输入输出错误"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errno_message(c.code), c.text) << c.code;
    EXPECT_EQ(system_message(std::error_code(c.code, std::generic_category())), c.text) << c.code;
  }
  // Any other as the C library words it.
  EXPECT_EQ(errno_message(EPIPE), std::generic_category().message(EPIPE));
  EXPECT_EQ(system_message(std::make_error_code(std::errc::broken_pipe)),
            std::generic_category().message(EPIPE));
  // A category of its own speaks for itself.
  const std::error_code stream = std::make_error_code(std::io_errc::stream);
  EXPECT_EQ(system_message(stream), stream.message());
#ifdef _WIN32
  // The system's own words for a Windows error, in the user's language:
  // never the number alone, never a line end.
  const std::string missing = system_message(std::error_code(2, std::system_category()));
  EXPECT_FALSE(missing.empty());
  EXPECT_EQ(missing.find("error 2"), std::string::npos) << missing;
  EXPECT_EQ(missing.find_first_of("\r\n"), std::string::npos) << missing;
#else
  // On POSIX the system's errors are errno values.
  EXPECT_EQ(system_message(std::error_code(ENOENT, std::system_category())), "没有这个文件或目录");
#endif
}

}  // namespace
}  // namespace velmarra
