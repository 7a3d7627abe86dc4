/*
 * Supplies what the settings take from a POSIX system: arguments, environment variables, the
 * default file's path, and an empty system proxy.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "settings.h"

namespace velmarra {

std::vector<std::string> command_line(int argc, char** argv) {
  // Skips the program name; an `argc` of 0 must not form a range.
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::string environment_variable(const char* name) {
  const char* value = std::getenv(name);
  // Unset and empty variables look the same to callers.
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

}  // namespace velmarra
