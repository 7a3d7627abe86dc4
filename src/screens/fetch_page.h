// The screens' page fetch: one GET on the screens' engine, waited for, its
// failure told on the console.
#ifndef VELMARRA_SCREENS_FETCH_PAGE_H_
#define VELMARRA_SCREENS_FETCH_PAGE_H_

#include <optional>
#include <string>

#include "site/fetch.h"

namespace velmarra {

// get_page on the screens' engine: first flushes the console's output, so
// that a loading line shows while the request waits; on failure writes the
// failure line to the console, and holds it there for a person to read
// (hold_failure). Yields the text, std::nullopt on failure.
std::optional<std::string> fetch_page(const std::string& url, const query_params& query = {},
                                      const fetch_options& options = {});

}  // namespace velmarra

#endif  // VELMARRA_SCREENS_FETCH_PAGE_H_
