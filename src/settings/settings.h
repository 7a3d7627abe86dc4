// The settings of a run: where the site is, which certificates to trust, how
// to reach the network, and where downloads go. They come from, the first
// that gives a value winning: the command line, VELMARRA_* environment
// variables, the settings file, and the defaults the program was built with.
// With none of these given, the program runs on its build defaults alone.
#ifndef VELMARRA_SETTINGS_SETTINGS_H_
#define VELMARRA_SETTINGS_SETTINGS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "site/config.h"

namespace velmarra {

// What the program needs from the settings.
struct run_settings {
  // The site's address (base_url), without a trailing "/".
  std::string site;
  // How the site layer reaches the network, for configure_site().
  site_config network;
  // Folder that chosen downloads are saved into; empty to hand download
  // links to the system's opener.
  std::string download_dir;
};

// What the program was built with.
struct build_defaults {
  std::string site;
  std::string ca_bundle;
};

// What reading the settings asks of the program entry: to run with
// `settings` (no exit status), or to end at once with `exit_status` after
// writing `output` to standard output (help, version) or `error` to standard
// error (a bad setting: one line beginning "velmarra: ", status 2).
struct settings_outcome {
  std::optional<int> exit_status;
  std::string output;
  std::string error;
  run_settings settings;
};

// Reads the settings of this run from `args` (the command line after the
// program's name), the environment, the settings file and `defaults`, checks
// them and makes a missing download folder. Never touches the network.
settings_outcome read_settings(const std::vector<std::string>& args,
                               const build_defaults& defaults);

// The options read_settings takes from the command line, each with a value:
// "--site", "--ca-bundle", "--proxy", "--download-dir" and "--settings".
std::span<const std::string_view> settings_options();

}  // namespace velmarra

#endif  // VELMARRA_SETTINGS_SETTINGS_H_
