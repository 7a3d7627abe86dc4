// The settings of a run: where the site is, which certificates to trust, how
// to reach the network, and where downloads go. They come from, the first
// that gives a value winning: the command line, VELMARRA_* environment
// variables, the settings file, and the defaults the program was built with.
// With none of these given, the program runs on its build defaults alone.
#ifndef VELMARRA_SETTINGS_SETTINGS_H_
#define VELMARRA_SETTINGS_SETTINGS_H_

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "books/reader.h"
#include "settings/checks.h"
#include "site/config.h"

namespace velmarra {

// The settings a user can give, each by an option, a variable and a key of
// the settings file: one row each of setting_options(), in this order.
enum setting_index : size_t {
  setting_site,
  setting_ca_bundle,
  setting_proxy,
  setting_download_dir,
  setting_parallel,
  setting_wait,
  setting_encoding,
  setting_epub,
  setting_chapter_pattern,
  setting_count
};

// Where a value came from.
enum class origin_kind {
  option,    // a command-line option; name: "--site"
  variable,  // an environment variable; name: "VELMARRA_SITE", "https_proxy", ...
  file,      // the settings file; name: "FILE:LINE", or the file's source when
             // the file's name may hold a password
  system,    // the system's proxy setting (Windows)
  build,     // what the program was built with
  none,      // nothing anywhere: no proxy, no download folder, the system's
             // certificate store
};
struct value_origin {
  origin_kind kind = origin_kind::none;
  std::string name;
};

// A value a user gave, and where. A relative path from a settings file is
// taken from the file's folder, `relative_to`.
struct given_value {
  std::string text;
  value_origin origin;
  std::filesystem::path relative_to;
};

// What the program needs from the settings.
struct run_settings {
  // The site's address (base_url), without a trailing "/".
  std::string site;
  // How the site layer reaches the network: what a transfer engine is made
  // with.
  site_config network;
  // Folder that chosen downloads are saved into; empty to hand download
  // links to the system's opener.
  std::string download_dir;
  // The commands' pace: the most transfers a batch of `get` keeps in flight
  // (1-16), and the least time between the starts of two requests to the
  // site, in milliseconds (0-60000).
  int parallel = 4;
  long wait_ms = 0;
  // What is done to the text files that are saved: their encoding, an EPUB
  // beside each, the chapter rule.
  reader_settings reader;
  // Where each setting came from, in setting_index order.
  std::array<value_origin, setting_count> origins;
};

// A setting, one row of the table: its option of the command line with what
// its help says, its key and its variable, and how a value of it is taken.
struct setting_option {
  std::string_view option;      // "--site"
  std::string_view value_name;  // "URL"; empty for a flag, which says "yes"
  std::string_view help;        // may run over several lines
  std::string_view key;         // the settings file's key; empty for --settings
  std::string_view variable;    // "VELMARRA_SITE"
  // Checks `value` and puts it into `settings`; what is wrong with it, when
  // anything is. None for --settings.
  std::optional<bad_setting> (*apply)(const given_value& value, run_settings& settings);
};

// The settings' rows, in setting_index order, then "--settings", which
// names the settings file.
std::span<const setting_option> setting_options();

// The settings options as the command line gave them: the last value of
// each (possibly empty, which is refused as a missing value).
struct given_options {
  std::array<std::optional<std::string>, setting_count> values;
  std::optional<std::string> settings_file;
};

// What the program was built with.
struct build_defaults {
  std::string site;
  std::string ca_bundle;
};

// What reading the settings asks of the program entry: to run with
// `settings` (no exit status), or to end at once with `exit_status` 2 after
// writing `error` to standard error (a bad setting: one line beginning
// "velmarra: ").
struct settings_outcome {
  std::optional<int> exit_status;
  std::string error;
  run_settings settings;
};

// Reads the settings of this run from `given` (the command line's), the
// environment, the settings file and `defaults`, checks them and makes a
// missing download folder. Never touches the network.
settings_outcome read_settings(const given_options& given, const build_defaults& defaults);

}  // namespace velmarra

#endif  // VELMARRA_SETTINGS_SETTINGS_H_
