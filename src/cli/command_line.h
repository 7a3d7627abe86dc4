// The program's command line, read once: the settings options, and either
// nothing more (the screens) or a command word with its arguments and
// options (one command for a script). The settings options may stand before
// or after the command word.
#ifndef VELMARRA_CLI_COMMAND_LINE_H_
#define VELMARRA_CLI_COMMAND_LINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace velmarra {

enum class command_kind { home, latest, rank, list, search, book, get, check };

// One command to run.
struct command_request {
  command_kind kind = command_kind::home;
  // LINK as given (empty for rank without one), or the search title,
  // trimmed.
  std::string argument;
  int64_t page = 1;  // list and search
  // get: the books' links as given, in order; or, with links_from_input,
  // none yet: they are read from standard input ("-").
  std::vector<std::string> links;
  bool links_from_input = false;
  size_t file = 0;             // get: the file to save, from 1; 0 for every file
  bool skip_existing = false;  // get: a name already taken is left alone
  bool json = false;
};

// What the command line asks of the program: to run `command`, or the
// screens when there is none, with the settings options `settings`; or to
// end at once with `exit_status` after writing `output` to standard output
// (help, version) or `error` to standard error (bad usage: one line
// beginning "velmarra: ", status 2).
struct command_line {
  std::optional<int> exit_status;
  std::string output;
  std::string error;
  std::optional<command_request> command;
  given_options settings;
};

// Reads `args`, the command line after the program's name. Touches nothing
// but memory.
command_line read_command_line(const std::vector<std::string>& args);

// `link`, given to a command, as an error line may quote it: a user name
// and password in it (everything between "://" and the last "@") shown as
// "***".
std::string shown_link(std::string_view link);

// Why `link`, given to a command, can't be fetched from the site, as the
// line of bad usage says it after "velmarra: " ("不是站点的链接:{link}
// (应以 / 或 http:// https:// 开头)"); empty when it can: a site path,
// beginning "/", which is completed with the site's address, or an absolute
// http or https address, taken as it is. A link holding a control character
// (NUL among them) is never the site's.
std::string site_link_problem(std::string_view link);

}  // namespace velmarra

#endif  // VELMARRA_CLI_COMMAND_LINE_H_
