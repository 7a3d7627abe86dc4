/*
 * Turns a Windows-style proxy string and its bypass list into one libcurl proxy address and a
 * comma-separated no-proxy list. Server entries are first sorted into four slots in order of
 * preference, and the first filled slot gives the proxy. The bypass list is read only once a proxy
 * was found, so a result without a proxy has an empty list too. Entries that fit no known form are
 * skipped without a report.
 */
#include "settings/system_proxy.h"

#include <array>
#include <string>
#include <vector>

#include "base/text.h"

namespace velmarra {

proxy_choice proxy_from_system(std::string_view server, std::string_view bypass) {
  // The proxy for https, else for http, else one for every protocol, else a
  // SOCKS proxy (SOCKS version 4 in these settings).
  std::array<std::string, 4> by_protocol;  // https, http, all, socks
  size_t pos = 0;
  // `pos` may equal the size, which gives one last empty entry after a trailing semicolon; `end +
  // 1` then passes the size and ends the loop.
  while (pos <= server.size()) {
    size_t end = server.find(';', pos);
    if (end == std::string_view::npos) end = server.size();
    std::string_view entry = trim_blanks(server.substr(pos, end - pos));
    pos = end + 1;
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    std::string_view address = eq == std::string_view::npos ? entry : entry.substr(eq + 1);
    if (address.empty()) continue;
    size_t slot = 2;
    if (eq != std::string_view::npos) {
      std::string_view protocol = entry.substr(0, eq);
      if (iequals(protocol, "https")) {
        slot = 0;
      } else if (iequals(protocol, "http")) {
        slot = 1;
      } else if (iequals(protocol, "socks")) {
        slot = 3;
      } else {
        continue;  // ftp= and the like
      }
    }
    bool has_scheme = address.find("://") != std::string_view::npos;
    // A later entry for the same slot replaces an earlier one. A scheme in the address is kept,
    // even for a socks= entry.
    by_protocol[slot] = has_scheme ? std::string(address)
                                   : (slot == 3 ? "socks4://" : "http://") + std::string(address);
  }
  proxy_choice choice;
  for (const auto& p : by_protocol) {
    if (!p.empty()) {
      choice.proxy = p;
      break;
    }
  }
  if (choice.proxy.empty()) return choice;

  // Bypass patterns: host names, addresses, "*.domain" and numeric prefixes
  // like "10.*" or "192.168.*" have libcurl forms; "<local>" (names without
  // a dot) has none beyond the loopback names.
  std::vector<std::string> hosts;
  pos = 0;
  while (pos <= bypass.size()) {
    size_t end = bypass.find_first_of(";, ", pos);
    if (end == std::string_view::npos) end = bypass.size();
    std::string_view item = bypass.substr(pos, end - pos);
    pos = end + 1;
    if (item.empty()) continue;
    if (iequals(item, "<local>")) {
      hosts.insert(hosts.end(), {"localhost", "127.0.0.1", "::1"});
    } else if (item == "*") {
      hosts.emplace_back("*");
    } else if (item.starts_with("*.") && item.find('*', 1) == std::string_view::npos) {
      // Only the star goes: "*.example.com" becomes ".example.com".
      hosts.emplace_back(item.substr(1));
    } else if (item.find('*') == std::string_view::npos) {
      hosts.emplace_back(item);
    } else if (item.ends_with(".*")) {
      std::string_view prefix = item.substr(0, item.size() - 2);
      int octets = 1;
      bool numeric = !prefix.empty();
      for (char c : prefix) {
        if (c == '.') {
          ++octets;
        } else if (c < '0' || c > '9') {
          numeric = false;
        }
      }
      if (numeric && octets <= 3) {
        std::string cidr(prefix);
        for (int i = octets; i < 4; ++i) cidr += ".0";
        hosts.push_back(cidr + "/" + std::to_string(octets * 8));
      }
    }
  }
  for (const auto& h : hosts) {
    if (!choice.no_proxy.empty()) choice.no_proxy += ',';
    choice.no_proxy += h;
  }
  return choice;
}

}  // namespace velmarra
