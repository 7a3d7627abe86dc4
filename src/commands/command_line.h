// The command line of the commands for scripts: a command word, its
// arguments and options, and the settings options, which may stand before or
// after the command word.
#ifndef VELMARRA_COMMANDS_COMMAND_LINE_H_
#define VELMARRA_COMMANDS_COMMAND_LINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmarra {

enum class command_kind { home, latest, rank, list, search, book, get };

// One command to run.
struct command_request {
  command_kind kind = command_kind::home;
  // LINK as given (empty for rank without one), or the search title,
  // trimmed.
  std::string argument;
  int64_t page = 1;  // list and search
  size_t file = 0;   // get: the file to save, from 1; 0 for every file
  bool json = false;
  // The settings options of the command line, each as "--name=value", in
  // their order, for read_settings.
  std::vector<std::string> settings_args;
};

// What reading the command line asks of the program entry: to run `request`
// (no exit status), or to end at once with `exit_status` after writing
// `output` to standard output (help) or `error` to standard error (bad
// usage: one line beginning "velmarra: ", status 2).
struct command_parse {
  std::optional<int> exit_status;
  std::string output;
  std::string error;
  command_request request;
};

// Whether `args` (the command line after the program's name) hold a command
// word: the first argument that is neither an option nor an option's value,
// when it is one of the command words.
bool names_command(const std::vector<std::string>& args);

// Reads a command line for which names_command holds.
command_parse parse_command_line(const std::vector<std::string>& args);

}  // namespace velmarra

#endif  // VELMARRA_COMMANDS_COMMAND_LINE_H_
