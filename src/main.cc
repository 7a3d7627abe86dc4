// Velmarra: browse the site's categories, lists and books from a terminal,
// or, given a command word, do one thing for a script and end.
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/safe_text.h"
#include "base/utf8.h"
#include "check/check.h"
#include "cli/command_line.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/terminal.h"
#include "screens/shared.h"
#include "screens/start/start.h"
#include "settings/checks.h"
#include "settings/platform.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  velmarra::terminal::reserve_standard_streams();
  velmarra::use_utf8_text();
  const velmarra::command_line line =
      velmarra::read_command_line(velmarra::command_line_arguments(argc, argv));
  if (line.exit_status) {
    // Help or version that can't be written (a full disk, a closed pipe)
    // is a failure like any other output's.
    if (std::error_code error = velmarra::terminal::write_out(line.output)) {
      velmarra::terminal::write_err(
          "velmarra: 无法写入标准输出:" + velmarra::system_message(error) + "\n");
      return 1;
    }
    velmarra::terminal::write_err(velmarra::terminal_safe(velmarra::to_utf8(line.error)));
    return *line.exit_status;
  }
  // With a command word, one command runs without screens.
  const std::optional<velmarra::command_request>& command = line.command;
  velmarra::settings_outcome start =
      velmarra::read_settings(line.settings, {VELMARRA_BASE_URL, VELMARRA_CA_BUNDLE});
  if (start.exit_status) {
    // check reports a bad setting as its own first step's failure.
    if (command && command->kind == velmarra::command_kind::check) {
      return velmarra::run_check_refused(start.error, command->json);
    }
    velmarra::terminal::write_err(velmarra::terminal_safe(velmarra::to_utf8(start.error)));
    return *start.exit_status;
  }
  velmarra::terminal::install_interrupt_handler();
  if (command && command->kind == velmarra::command_kind::check) {
    return velmarra::run_check(start.settings, command->json);
  }
  if (command) return velmarra::run_command(*command, start.settings);
  velmarra::set_up_screens(start.settings);
  try {
    if (velmarra::loading_menu()) velmarra::main_menu();
  } catch (const velmarra::input_closed&) {
    // End of input ends the run like a quit, on a line of its own.
    velmarra::write_line("");
  }
  velmarra::flush_output();
  return 0;
}
