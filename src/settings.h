// The settings of a run: where the site is, which certificates to trust, how
// to reach the network, and where downloads go. They come from, the first
// that gives a value winning: the command line, VELMARRA_* environment
// variables, the settings file, and the defaults the program was built with.
// With none of these given, the program runs on its build defaults alone.
#ifndef VELMARRA_SETTINGS_H_
#define VELMARRA_SETTINGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmarra {

struct run_settings {
  // PEM file of the trusted root certificates; empty for the platform's own
  // trust store.
  std::string ca_bundle;
  // Proxy address as libcurl takes it; "none" for direct connections that
  // ignore every other proxy setting; empty to follow the standard proxy
  // variables.
  std::string proxy;
  // Hosts that bypass `proxy` (libcurl's no-proxy list); only set together
  // with a proxy taken from the system settings. With a proxy, an empty list
  // sends every fetch through it, whatever no_proxy/NO_PROXY say.
  std::string no_proxy;
  // Folder that chosen downloads are saved into; empty to hand download
  // links to the system's opener.
  std::string download_dir;
};

// The settings of this run. Set once by the program entry, read by every
// part of the program. (The site's address lives in base_url.)
extern run_settings settings;

// What the program was built with.
struct build_defaults {
  std::string site;
  std::string ca_bundle;
};

// What reading the settings asks of the program entry: to run (no exit
// status), or to end at once with `exit_status` after writing `output` to
// standard output (help, version) or `error` to standard error (a bad
// setting: one line beginning "velmarra: ", status 2).
struct settings_outcome {
  std::optional<int> exit_status;
  std::string output;
  std::string error;
};

// Reads the settings of this run from `args` (the command line after the
// program's name), the environment, the settings file and `defaults`, checks
// them, makes a missing download folder, and sets base_url and settings.
// Never touches the network.
settings_outcome read_settings(const std::vector<std::string>& args,
                               const build_defaults& defaults);

// libcurl's proxy address and no-proxy list for a system proxy given in the
// form of the Windows Internet Options: `server` is "host:port" or
// "http=host:port;https=host:port;socks=host:port", `bypass` a list such as
// "<local>;*.example.com;10.*". Bypass patterns that libcurl cannot express
// are left out. An empty proxy when `server` names none.
struct proxy_choice {
  std::string proxy;
  std::string no_proxy;
};
proxy_choice proxy_from_system(std::string_view server, std::string_view bypass);

// What differs by platform (settings_posix.cc, settings_windows.cc).

// The command line's arguments after the program's name, as UTF-8.
std::vector<std::string> command_line(int argc, char** argv);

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

#endif  // VELMARRA_SETTINGS_H_
