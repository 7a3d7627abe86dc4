// Runs a program to its end with piped input and output, for tests that
// check what it writes where and how it exits.
#ifndef VELMARRA_TESTING_PROCESS_H_
#define VELMARRA_TESTING_PROCESS_H_

#include <string>
#include <vector>

namespace velmarra::testing {

struct process_result {
  int status = -1;  // wait status; -1 when the program had to be killed
  std::string out;
  std::string err;
};

// Runs `argv` with `input` on its standard input. `env` entries "NAME=value"
// set a variable and "NAME" alone removes it, on top of this process's
// environment. Kills the program after `timeout_seconds`. With
// `output_closed`, its standard output is a pipe whose reading end is closed
// before it starts, as after `| head -1` has had its line. The program starts
// with SIGPIPE's default action, as a shell starts it.
process_result run_program(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env = {}, const std::string& input = "",
                           int timeout_seconds = 30, bool output_closed = false);

// An empty folder made for this process, removed when it ends.
const std::string& empty_config_dir();

// The environment entries that keep a run of the program away from the
// developer's own settings: no VELMARRA_* or proxy variables, and the
// settings folder pointed at `config_dir` (by default an empty folder of this
// process's own, removed when it ends).
std::vector<std::string> clean_settings_env(const std::string& config_dir = empty_config_dir());

// This process's environment with `changes` made ("NAME=value" sets a
// variable, "NAME" alone removes it), as a program is started with it.
std::vector<std::string> environment_with(const std::vector<std::string>& changes);

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_PROCESS_H_
