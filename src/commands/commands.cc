#include "commands/commands.h"

#include "console/terminal.h"

namespace velmarra {

int run_command(const command_request& request, const run_settings& settings) {
  terminal::keep_running_on_closed_output();
  switch (request.kind) {
    case command_kind::home:
      return home_command(request);
    case command_kind::latest:
      return latest_command(request);
    case command_kind::rank:
      return rank_command(request);
    case command_kind::list:
      return list_command(request);
    case command_kind::search:
      return search_command(request);
    case command_kind::book:
      return book_command(request);
    case command_kind::get:
      return get_command(request, settings.download_dir);
    case command_kind::check:
      break;
  }
  return kCommandFailed;
}

}  // namespace velmarra
