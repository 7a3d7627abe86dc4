#include "commands/commands.h"

#include "commands/pace.h"
#include "console/terminal.h"
#include "site/engine.h"

namespace velmarra {

int run_command(const command_request& request, const run_settings& settings) {
  terminal::keep_running_on_closed_output();
  // Files on disk only: no engine, no traffic.
  if (request.kind == command_kind::epub) {
    return epub_command(request, settings.download_dir, settings.reader);
  }
  transfer_engine engine(settings.network);
  request_pace pace;
  pace.spacing = std::chrono::milliseconds(settings.wait_ms);
  const command_site site{settings.site, engine, pace, settings.parallel};
  switch (request.kind) {
    case command_kind::home:
      return home_command(request, site);
    case command_kind::latest:
      return latest_command(request, site);
    case command_kind::rank:
      return rank_command(request, site);
    case command_kind::list:
      return list_command(request, site);
    case command_kind::search:
      return search_command(request, site);
    case command_kind::book:
      return book_command(request, site);
    case command_kind::get:
      return get_command(request, site, settings.download_dir, settings.reader);
    case command_kind::epub:
    case command_kind::check:
      break;
  }
  return kCommandFailed;
}

}  // namespace velmarra
