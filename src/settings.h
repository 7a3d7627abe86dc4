// The settings of a run: where the site is, which certificates to trust, how
// to reach the network, and where downloads go. They come from, the first
// that gives a value winning: the command line, VELMARRA_* environment
// variables, the settings file, and the defaults the program was built with.
// With none of these given, the program runs on its build defaults alone.
#ifndef VELMARRA_SETTINGS_H_
#define VELMARRA_SETTINGS_H_

#include <optional>
#include <string>
#include <vector>

namespace velmarra {

struct run_settings {
  // PEM file of the trusted root certificates; empty for the platform's own
  // trust store.
  std::string ca_bundle;
  // Proxy address as libcurl takes it; "none" for direct connections that
  // ignore every other proxy setting; empty to follow the standard proxy
  // variables (and, on Windows, the user's system proxy).
  std::string proxy;
  // Hosts that bypass `proxy` (libcurl's no-proxy list); only set together
  // with a proxy taken from the system settings.
  std::string no_proxy;
  // Folder that chosen downloads are saved into; empty to hand download
  // links to the system's opener.
  std::string download_dir;
};

// The settings of this run. Set once by the program entry, read by every
// part of the program. (The site's address lives in base_url.)
extern run_settings settings;

}  // namespace velmarra

#endif  // VELMARRA_SETTINGS_H_
