// What the settings need from the platform (platform_posix.cc,
// platform_windows.cc).
#ifndef VELMARRA_SETTINGS_PLATFORM_H_
#define VELMARRA_SETTINGS_PLATFORM_H_

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "settings/system_proxy.h"

namespace velmarra {

// The command line's arguments after the program's name, as UTF-8.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// An environment variable's value as UTF-8; empty when unset.
std::string environment_variable(const char* name);

// The settings files read when none is named, in order of preference; the
// first that exists is read.
std::vector<std::string> default_settings_files();

// The user's system proxy, or an empty choice when there is none or the
// platform has no such setting.
proxy_choice system_proxy();

// The start of the file named `path` (UTF-8), read through whatever it is (a
// file, a pipe, a device): at most `limit` bytes, and whether more followed.
// A named pipe with no writer reads as empty.
struct file_head {
  std::string bytes;
  bool longer = false;    // it holds more than `limit` bytes
  bool folder = false;    // `path` names a folder
  std::error_code error;  // why it could not be opened or read, as the failing call said
};
file_head read_file_head(const std::string& path, size_t limit);

// Makes the C library read and write text as UTF-8, whatever the user's
// locale, where the libraries below depend on it.
void use_utf8_text();

}  // namespace velmarra

#endif  // VELMARRA_SETTINGS_PLATFORM_H_
