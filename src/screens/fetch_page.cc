#include "screens/fetch_page.h"

#include <utility>

#include "console/console.h"
#include "screens/shared.h"

namespace velmarra {

std::optional<std::string> fetch_page(const std::string& url, const query_params& query,
                                      const fetch_options& options) {
  flush_output();  // the loading line shows while the request waits
  page_result r = get_page(screens_engine(), url, query, options);
  if (!r.text) {
    write_line(r.failure);
    // No response, or one that refuses or limits the program: which step
    // fails is for velmarra check to tell.
    const bool refused = r.http_status == 403 || r.http_status == 429 || r.http_status == 503;
    hold_failure(r.transfer_code != 0 || refused);
  }
  return std::move(r.text);
}

}  // namespace velmarra
