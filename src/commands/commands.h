// The commands for scripts: one fetch of the site's pages (or a few), read
// with the screens' page readers, written as plain text or one JSON
// document, with an exit status that tells what happened.
#ifndef VELMARRA_COMMANDS_COMMANDS_H_
#define VELMARRA_COMMANDS_COMMANDS_H_

#include <string>

#include "cli/command_line.h"
#include "settings/settings.h"

namespace velmarra {

// Exit statuses of a command.
inline constexpr int kCommandDone = 0;
inline constexpr int kCommandFailed = 1;  // a fetch or a save failed
inline constexpr int kBadUsage = 2;       // nothing was fetched
inline constexpr int kNothingFound = 3;   // nothing was found; nothing was written

// Runs `request` against the site of `settings`, every request through one
// transfer engine made from them, saving downloads into
// settings.download_dir (the working folder when empty). Writes the result to standard output, and
// each failure as a "velmarra: " line to standard error. Returns the exit
// status. REQUIRES: request.kind is not command_kind::check, which the
// diagnosis runs (check/check.h).
int run_command(const command_request& request, const run_settings& settings);

struct transfer_engine;
struct request_pace;  // pace.h

// The site that a command talks to: its base address (the run's `site`
// setting), the transfer engine, made from the run's settings, that every
// request of the command goes through, the pace of those requests, and the
// most transfers a batch keeps in flight.
struct command_site {
  const std::string& address;
  transfer_engine& engine;
  request_pace& pace;
  int parallel = 1;
};

// The commands, one each, as run_command runs them.
int home_command(const command_request& request, const command_site& site);
int latest_command(const command_request& request, const command_site& site);
int rank_command(const command_request& request, const command_site& site);
int list_command(const command_request& request, const command_site& site);
int search_command(const command_request& request, const command_site& site);
int book_command(const command_request& request, const command_site& site);
// Saves into `download_dir`, the working folder when it is empty, doing to
// the text files what `reader` asks.
int get_command(const command_request& request, const command_site& site,
                const std::string& download_dir, const reader_settings& reader);
// Writes the EPUBs of the text files request.links names, beside each or
// into `download_dir` when it is set.
int epub_command(const command_request& request, const std::string& download_dir,
                 const reader_settings& reader);

}  // namespace velmarra

#endif  // VELMARRA_COMMANDS_COMMANDS_H_
