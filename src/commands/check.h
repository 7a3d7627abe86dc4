// The diagnosis: walks from the settings to each kind of the site's pages,
// one step after another, and says of each what was found, or what went
// wrong and what to do about it.
#ifndef VELMARRA_COMMANDS_CHECK_H_
#define VELMARRA_COMMANDS_CHECK_H_

#include "settings/settings.h"

namespace velmarra {

// Runs the diagnosis with `settings` (those that configure_site() was given)
// against the site at base_url, in at most 8 requests, never a download
// file. Writes one line a step (and an advice line after a failure), or with
// `json` one document {"steps": [...]}, to standard output. Returns 0 when
// no step failed, 1 when one did.
int run_check(const run_settings& settings, bool json);

}  // namespace velmarra

#endif  // VELMARRA_COMMANDS_CHECK_H_
