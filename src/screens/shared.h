// What the screens share for the whole run, set once at start through one
// door: the site's base address (base_url, pages/address.h), the home
// document (html, start/start.h), the download folder (download_dir,
// book/book.h), and the transfer engine that every screen's fetch and save
// goes through. The program entry opens the door with the run's settings,
// the tests with theirs.
#ifndef VELMARRA_SCREENS_SHARED_H_
#define VELMARRA_SCREENS_SHARED_H_

#include "settings/settings.h"
#include "site/engine.h"

namespace velmarra {

// Sets what the screens share from `settings`: base_url, download_dir, the
// home document back to the parse of the empty text, and the engine's
// configuration, closing what the engine kept under the one before.
void set_up_screens(const run_settings& settings);

// The screens' engine: one for the run, so that every fetch and save of the
// screens reuses the connections, TLS sessions and DNS answers of those
// before it.
transfer_engine& screens_engine();

}  // namespace velmarra

#endif  // VELMARRA_SCREENS_SHARED_H_
