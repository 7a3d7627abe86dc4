/*
 * Maps an errno value to a fixed Chinese phrase through one switch, and leaves the values it does
 * not list to the standard library's generic category.
 */
#include "base/system_message.h"

#include <cerrno>

namespace velmarra {

std::string errno_message(int code) {
  switch (code) {
    case ENOENT:
      return "没有这个文件或目录";
    case EACCES:
    case EPERM:
      return "没有权限";
    case ENOTDIR:
      return "不是目录";
    case EISDIR:
      return "是目录";
    case ENOSPC:
      return "磁盘空间不足";
#ifdef EDQUOT
    // EDQUOT is not defined everywhere, so its case is compiled only where the macro exists.
    case EDQUOT:
      return "超出磁盘配额";
#endif
    case EROFS:
      return "只读文件系统";
    case EFBIG:
      return "文件过大";
    case ENAMETOOLONG:
      return "名字太长";
    case EIO:
      return "输入输出错误";
    default:
      return std::generic_category().message(code);
  }
}

}  // namespace velmarra
