// How the site layer reaches the network: given once by the program entry
// (and by the tests), before the first fetch.
#ifndef VELMARRA_SITE_CONFIG_H_
#define VELMARRA_SITE_CONFIG_H_

#include <string>

namespace velmarra {

struct site_config {
  // PEM file of the trusted root certificates; empty for the platform's own
  // trust store.
  std::string ca_bundle;
  // Proxy address as libcurl takes it; "none" for direct connections that
  // ignore every other proxy setting; empty to follow the standard proxy
  // variables.
  std::string proxy;
  // Hosts that bypass `proxy` (libcurl's no-proxy list). With a proxy, an
  // empty list sends every fetch through it, whatever no_proxy/NO_PROXY say.
  std::string no_proxy;
};

// Makes `config` the one every later transfer uses, and closes the kept
// handle with all it keeps (connections, TLS sessions, DNS answers, the
// loaded trust store), so that nothing made under the one before is reused.
void configure_site(const site_config& config);

// The configuration that configure_site() gave last.
const site_config& configured_site();

}  // namespace velmarra

#endif  // VELMARRA_SITE_CONFIG_H_
