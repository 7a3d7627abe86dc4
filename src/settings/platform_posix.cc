#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/platform.h"

namespace velmarra {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::string environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::vector<std::string> default_settings_files() {
  std::string config = environment_variable("XDG_CONFIG_HOME");
  if (config.empty()) {
    std::string home = environment_variable("HOME");
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return {config + "/velmarra/velmarra.ini"};
}

proxy_choice system_proxy() { return {}; }

file_head read_file_head(const std::string& path, size_t limit) {
  file_head head;
  // Opened without waiting, so that a named pipe nobody writes to gives an
  // end of file rather than a wait; reads wait as usual.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    head.error = std::error_code(errno, std::generic_category());
    return head;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    head.folder = true;
    ::close(fd);
    return head;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  char buffer[4096];
  while (head.bytes.size() <= limit) {
    size_t want = std::min(sizeof buffer, limit + 1 - head.bytes.size());
    ssize_t got = ::read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      head.error = std::error_code(errno, std::generic_category());
      break;
    }
    if (got == 0) break;
    head.bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  if (head.bytes.size() > limit) {
    head.longer = true;
    head.bytes.resize(limit);
  }
  return head;
}

void use_utf8_text() {
  // libcurl hands a host name in another script to libidn2 in the character
  // set of LC_CTYPE; in the "C" locale every such name fails. The program's
  // texts are UTF-8 whatever the user's locale, and nothing it writes depends
  // on LC_CTYPE otherwise.
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
  }
}

}  // namespace velmarra
