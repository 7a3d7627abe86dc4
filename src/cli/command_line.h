// The program's command line, read once: the settings options, and either
// nothing more (the screens) or a command word with its arguments and
// options (one command for a script). The settings options may stand before
// or after the command word.
#ifndef VELMARRA_CLI_COMMAND_LINE_H_
#define VELMARRA_CLI_COMMAND_LINE_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace velmarra {

enum class command_kind { home, latest, rank, list, search, book, get, check, epub };

// One command to run.
struct command_request {
  command_kind kind = command_kind::home;
  // LINK as given (empty for rank without one), or the search title,
  // trimmed.
  std::string argument;
  int64_t page = 1;  // list and search
  // get: the books' links as given, in order; or, with links_from_input,
  // none yet: they are read from standard input ("-"). epub: the files.
  std::vector<std::string> links;
  bool links_from_input = false;
  size_t file = 0;             // get: the file to save, from 1; 0 for every file
  bool skip_existing = false;  // get: a name already taken is left alone
  std::string title;           // epub: the book's title; empty: the file's name
  bool json = false;
};

// The commands that a row of a table applies to: a bit for each kind.
constexpr unsigned command_bits(std::initializer_list<command_kind> kinds) {
  unsigned bits = 0;
  for (command_kind k : kinds) bits |= 1U << static_cast<unsigned>(k);
  return bits;
}
inline constexpr unsigned kEveryCommand =
    command_bits({command_kind::home, command_kind::latest, command_kind::rank, command_kind::list,
                  command_kind::search, command_kind::book, command_kind::get, command_kind::check,
                  command_kind::epub});

// An option of the commands, one row of their table: what the parse sets up,
// what the help says and where the value goes.
struct command_option {
  std::string_view name;        // "--page"
  std::string_view value_name;  // "N"; empty for a flag, which takes no value
  std::string_view help;        // may run over several lines
  // The commands that take it (command_bits). An option of every command
  // comes after a command's own, in its usage and its help.
  unsigned commands;
  // Puts `value` (empty for a flag) into `request`. Returns what is wrong
  // with the value, for the line "velmarra: NAME: PROBLEM"; empty when
  // nothing is.
  std::string (*set)(const std::string& value, command_request& request);
};

// The options of the commands, in the order their usage and help list them.
std::span<const command_option> command_options();

// What a command takes after its word.
enum class argument_kind {
  none,
  optional_link,  // a LINK of the site's, or nothing
  link,           // a LINK of the site's
  title,          // a book's title, trimmed, not blank
  links,          // LINK…, or "-" for the links on standard input
  files,          // FILE…, files on disk
};

// A command word, one row of the commands' table.
struct command_word {
  std::string_view word;
  command_kind kind;
  std::string_view arguments;  // after the word, in the usage lines ("LINK")
  argument_kind takes;
  std::string_view summary;  // its line in the general help
  std::string_view details;  // its own help, after its usage
};

// The command words, in the order the general help lists them.
std::span<const command_word> command_words();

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
