// How the site layer reaches the network: the configuration that a transfer
// engine is made with (engine.h), from the run's settings.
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

}  // namespace velmarra

#endif  // VELMARRA_SITE_CONFIG_H_
