// The Windows Internet Options' proxy, in libcurl's terms.
#ifndef VELMARRA_SETTINGS_SYSTEM_PROXY_H_
#define VELMARRA_SETTINGS_SYSTEM_PROXY_H_

#include <string>
#include <string_view>

namespace velmarra {

// libcurl's proxy address and no-proxy list for a system proxy given in the
// form of the Windows Internet Options: `server` is "host:port" or
// "http=host:port;https=host:port;socks=host:port", `bypass` a list such as
// "<local>;*.example.com;10.*". Bypass patterns that libcurl cannot express
// are left out. An empty proxy when `server` names none.
struct proxy_choice {
  std::string proxy;
  std::string no_proxy;
};
proxy_choice proxy_from_system(std::string_view server, std::string_view bypass);

}  // namespace velmarra

#endif  // VELMARRA_SETTINGS_SYSTEM_PROXY_H_
