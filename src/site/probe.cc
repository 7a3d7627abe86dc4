#include "site/probe.h"

#include <curl/curl.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/percent.h"
#include "base/text.h"
#include "base/utf8.h"
#include "site/engine.h"

namespace velmarra {
namespace {

struct url_deleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using url_ptr = std::unique_ptr<CURLU, url_deleter>;

// One part of `u`, or empty.
std::string part(CURLU* u, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

url_ptr parsed_url(const std::string& url) {
  url_ptr u(curl_url());
  if (u == nullptr || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  return u;
}

// A standard variable as libcurl reads it: empty when unset or set to
// nothing, which libcurl takes alike.
std::string environment(const char* name) {
  char* value = curl_getenv(name);
  if (value == nullptr) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// An IPv4 address in dotted form as one number; none for anything else.
std::optional<uint32_t> ipv4(std::string_view text) {
  uint32_t value = 0;
  int parts = 0;
  size_t at = 0;
  while (parts < 4) {
    size_t digits = 0;
    uint32_t part = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
      part = part * 10 + static_cast<uint32_t>(text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || part > 255) return std::nullopt;
    value = value << 8 | part;
    if (++parts < 4 && (at >= text.size() || text[at++] != '.')) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  return value;
}

// Whether `entry` of a no-proxy list names `host` (lower case, without
// brackets), as libcurl matches them: an IPv4 host by address or by a
// network "a.b.c.d/bits"; any other host by name, the entry also standing
// for its subdomains, a leading and a trailing dot ignored.
bool names_host(const std::string& host, std::string entry) {
  if (const std::optional<uint32_t> address = ipv4(host)) {
    unsigned bits = 32;
    if (const size_t slash = entry.find('/'); slash != std::string::npos) {
      bits = 0;
      for (char c : entry.substr(slash + 1)) {
        if (c < '0' || c > '9' || bits > 32) break;
        bits = bits * 10 + static_cast<unsigned>(c - '0');
      }
      if (bits == 0) bits = 32;
      entry.erase(slash);
    }
    const std::optional<uint32_t> network = ipv4(entry);
    if (!network || bits > 32) return false;
    const uint32_t mask = bits == 32 ? ~uint32_t{0} : ~(~uint32_t{0} >> bits);
    return ((*address ^ *network) & mask) == 0;
  }
  std::string name = host;
  if (name.ends_with('.')) name.pop_back();
  if (entry.ends_with('.')) entry.pop_back();
  if (entry.starts_with('.')) entry.erase(0, 1);
  if (entry.empty()) return false;
  if (name == entry) return true;
  return name.size() > entry.size() && name.ends_with(entry) &&
         name[name.size() - entry.size() - 1] == '.';
}

// Whether `host` is on `list`, a no-proxy list as libcurl reads it: "*" for
// every host, else entries separated by commas or blanks.
bool bypassed(const std::string& host, const std::string& list) {
  if (list == "*") return true;
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && (blank(list[at]) || list[at] == ',')) ++at;
    size_t end = at;
    while (end < list.size() && !blank(list[end]) && list[end] != ',') ++end;
    if (end > at && names_host(host, ascii_lower(list.substr(at, end - at)))) return true;
    at = end;
  }
  return false;
}

// SOCKS4 and SOCKS5 take an address, so libcurl looks the name up itself;
// socks4a, socks5h and HTTP proxies take the name.
bool resolves_names(const std::string& proxy) {
  const size_t end = proxy.find("://");
  if (end == std::string::npos) return true;  // an HTTP proxy
  const std::string scheme = ascii_lower(proxy.substr(0, end));
  return scheme != "socks4" && scheme != "socks5";
}

bool is_socks(const std::string& proxy) { return ascii_lower(proxy).starts_with("socks"); }

// What a transfer that ended with `code` learnt, for failure_of.
struct ending {
  CURLcode code = CURLE_OK;
  bool https = false;
  bool proxied = false;
  bool http_proxy = false;  // the proxy is an HTTP(S) one, which tunnels with CONNECT
  long tunnel_status = 0;   // its answer to CONNECT; 0 for none
  bool tcp_connected = false;
  bool tls_done = false;  // the handshake ended, or a request went out
};

probe_failure failure_of(const ending& e) {
  switch (e.code) {
    case CURLE_OK:
      return probe_failure::none;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return probe_failure::bad_address;
    case CURLE_COULDNT_RESOLVE_HOST:
      return probe_failure::resolve_host;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return probe_failure::resolve_proxy;
    case CURLE_COULDNT_CONNECT:
      // With a proxy, libcurl connects to the proxy alone; the proxy's
      // failure to reach the site comes back as its answer.
      return e.proxied ? probe_failure::proxy_connect : probe_failure::connect;
    case CURLE_OPERATION_TIMEDOUT:
      if (!e.tcp_connected)
        return e.proxied ? probe_failure::proxy_connect : probe_failure::connect;
      if (!e.https || e.tls_done) return probe_failure::other;
      // Connected, and the handshake never ended: unless an HTTP proxy is
      // still to open its tunnel, the site's TLS is what kept silent.
      if (e.http_proxy && (e.tunnel_status < 200 || e.tunnel_status > 299)) {
        return probe_failure::proxy;
      }
      return probe_failure::tls_stalled;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return probe_failure::tls_certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
      return probe_failure::tls_handshake;
    case CURLE_FILESIZE_EXCEEDED:
      return probe_failure::too_large;
    case CURLE_TOO_MANY_REDIRECTS:
      return probe_failure::redirects;
    case CURLE_PROXY:
      return probe_failure::proxy;
    case CURLE_RECV_ERROR:
      // A tunnel the proxy refused breaks before any TLS handshake with the
      // site (older libcurl reports a refused CONNECT so).
      if (e.proxied && e.https && !e.tls_done) return probe_failure::proxy;
      return probe_failure::other;
    default:
      return probe_failure::other;
  }
}

}  // namespace

std::string host_of(const std::string& url) {
  url_ptr u = parsed_url(url);
  if (u == nullptr) return {};
  std::string host = part(u.get(), CURLUPART_HOST);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

std::string origin_of(const std::string& url) {
  url_ptr u = parsed_url(url);
  if (u == nullptr) return {};
  const std::string scheme = ascii_lower(part(u.get(), CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https") return {};
  std::string origin = scheme + "://" + ascii_lower(part(u.get(), CURLUPART_HOST));
  const std::string port = part(u.get(), CURLUPART_PORT);
  if (!port.empty() && port != (scheme == "https" ? "443" : "80")) origin += ":" + port;
  return origin;
}

bool is_ip_address(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;  // IPv6: no name holds a colon
  int parts = 0;
  size_t digits = 0;
  for (char c : host + ".") {
    if (c == '.') {
      if (digits == 0 || digits > 3) return false;
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 4;
}

std::string port_of(const std::string& url) {
  url_ptr u = parsed_url(url);
  if (u == nullptr) return {};
  const std::string scheme = ascii_lower(part(u.get(), CURLUPART_SCHEME));
  const std::string port = part(u.get(), CURLUPART_PORT);
  return port == (scheme == "https" ? "443" : "80") ? "" : port;
}

proxy_use proxy_for(const site_config& config, const std::string& url) {
  if (config.proxy == "none") return {};
  const std::string host = ascii_lower(host_of(url));
  if (!config.proxy.empty()) {
    return bypassed(host, config.no_proxy) ? proxy_use{} : proxy_use{config.proxy, {}};
  }
  std::string no_proxy = environment("no_proxy");
  if (no_proxy.empty()) no_proxy = environment("NO_PROXY");
  if (bypassed(host, no_proxy)) return {};
  url_ptr u = parsed_url(url);
  const bool https = u != nullptr && ascii_lower(part(u.get(), CURLUPART_SCHEME)) == "https";
  // libcurl reads no HTTP_PROXY in capitals: a CGI server sets it from a
  // request's header.
  std::vector<const char*> names = {https ? "https_proxy" : "http_proxy"};
  if (https) names.push_back("HTTPS_PROXY");
  names.push_back("all_proxy");
  names.push_back("ALL_PROXY");
  for (const char* name : names) {
    if (std::string proxy = environment(name); !proxy.empty()) return {proxy, name};
  }
  return {};
}

std::string unverified_issuer(transfer_engine& engine, const std::string& url,
                              const fetch_options& options) {
  if (!is_web_address(url)) return {};
  request req;
  req.url = url;
  req.limits = options;
  req.handshake_only = true;
  const response r = perform(engine, std::move(req));
  return r.code == CURLE_OK ? r.issuer : std::string();
}

probe_result probe(transfer_engine& engine, const std::string& url, const query_params& query,
                   const fetch_options& options) {
  probe_result r;
  r.proxy = proxy_for(engine.config, url).address;
  r.proxy_resolves_names = !r.proxy.empty() && resolves_names(r.proxy);
  request req;
  req.url = url + query_string(query);
  req.limits = options;
  req.tls_facts = true;
  response got = perform(engine, std::move(req));
  const CURLcode code = got.code;
  r.curl_code = code;
  r.curl_text = got.code_text;
  r.status = got.status;
  if (const auto seconds = retry_after_seconds(got.headers.retry_after, std::time(nullptr))) {
    r.retry_after_s = *seconds;
  }
  // A stage not reached, or not made on a reused connection, counts 0.
  const transfer_timings& t = got.timings;
  r.name_lookup_us = t.name_lookup_us.value_or(0);
  r.connect_us = t.connect_us.value_or(0);
  r.tls_us = t.tls_us.value_or(0);
  r.pretransfer_us = t.pretransfer_us.value_or(0);
  r.total_us = t.total_us.value_or(0);
  r.primary_ip = got.primary_ip;
  r.effective_url = got.effective_url;
  r.redirects = got.redirects;
  r.http_version = got.http_version;
  r.tls_verified = got.tls_verified;
  r.tls_version = got.tls_version;
  r.issuer = got.issuer;

  url_ptr u = parsed_url(r.effective_url.empty() ? url : r.effective_url);
  ending e;
  e.code = code;
  e.https = u != nullptr && ascii_lower(part(u.get(), CURLUPART_SCHEME)) == "https";
  e.proxied = !r.proxy.empty();
  e.http_proxy = e.proxied && !is_socks(r.proxy);
  e.tunnel_status = got.proxy_status;
  // TCP connected: timed, or the peer's address known (libcurl 7.x learns
  // it only then).
  e.tcp_connected = r.connect_us.value_or(0) > 0 || !r.primary_ip.empty();
  // A request that was sent went over a finished handshake (a reused
  // connection times none; newer libcurl sets the pre-transfer time of a
  // transfer that failed before it, so that time tells nothing).
  e.tls_done = r.tls_us.value_or(0) > 0 || got.request_sent;
  r.failure = failure_of(e);
  r.refused = code == CURLE_COULDNT_CONNECT;
  if (code == CURLE_OK) r.body = to_utf8(got.body);
  return r;
}

}  // namespace velmarra
