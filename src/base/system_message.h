// What the system says went wrong, as a line for a person quotes it: the
// common errors in Chinese, the rest as the system words them.
#ifndef VELMARRA_BASE_SYSTEM_MESSAGE_H_
#define VELMARRA_BASE_SYSTEM_MESSAGE_H_

#include <string>
#include <system_error>

namespace velmarra {

// The text of the errno value `code`: in Chinese for those a user meets
// most (a missing file or folder, no permission, a full disk or quota, a
// read-only file system, a file too large, a name too long, an
// input/output error, a folder where a file was meant and the reverse);
// any other as the C library words it.
std::string errno_message(int code);

// The text of `error`: errno_message() for an errno value (the generic
// category, and on POSIX the system category too); on Windows the
// system's own message for a Windows error, which is in the user's
// language already; for any other category its own message.
std::string system_message(const std::error_code& error);

}  // namespace velmarra

#endif  // VELMARRA_BASE_SYSTEM_MESSAGE_H_
