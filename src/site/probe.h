// One GET for the diagnosis: the same transfer as get_page (the engine, its
// shared options, its connections), but what it learns comes back as plain
// facts, whether it failed or not, and nothing is written.
#ifndef VELMARRA_SITE_PROBE_H_
#define VELMARRA_SITE_PROBE_H_

#include <optional>
#include <string>

#include "site/config.h"
#include "site/fetch.h"

namespace velmarra {

// Where a transfer stopped, from libcurl's result code.
enum class probe_failure {
  none,             // a response came; see `status`
  bad_address,      // not an http or https address
  resolve_host,     // the site's host name does not resolve
  resolve_proxy,    // the proxy's host name does not resolve
  connect,          // the site refused the connection or did not answer in time
  proxy_connect,    // the same, with the proxy
  proxy,            // the proxy answered but would not pass the request on
  tls_certificate,  // the site's certificate is not trusted, or the trust store is unusable
  tls_handshake,    // the TLS handshake broke off (Schannel also reports untrusted certificates so)
  tls_stalled,      // the connection was made, but the TLS handshake got no reply in time
  too_large,        // the body passed the limit
  redirects,        // more redirects than allowed
  other,            // the connection broke, or anything else
};

struct probe_result {
  probe_failure failure = probe_failure::none;
  int curl_code = 0;
  std::string curl_text;  // libcurl's text for curl_code, in English
  long status = 0;        // the last response's HTTP status; 0 for none
  // The seconds its Retry-After asks to wait (a number, or an HTTP date from
  // now); none when it has none that reads so.
  std::optional<long long> retry_after_s;
  // For `connect` and `proxy_connect`: the connection was refused (or
  // could not be made at all) rather than timed out.
  bool refused = false;

  // Microseconds from the start to the end of the name look-up, the
  // connection, the TLS handshake, everything before the request (a proxy's
  // tunnel too) and the transfer; none when not known. A reused connection
  // reports 0 for the first three, and so does a step that was not reached.
  std::optional<long long> name_lookup_us;
  std::optional<long long> connect_us;
  std::optional<long long> tls_us;
  std::optional<long long> pretransfer_us;
  std::optional<long long> total_us;

  std::string primary_ip;     // the address connected to (the proxy's with one); empty: unknown
  std::string http_version;   // "HTTP/2", "HTTP/1.1", ...; empty: unknown
  std::string effective_url;  // after redirects
  long redirects = 0;
  // Whether the certificate was verified; none for plain http or when not
  // known.
  std::optional<bool> tls_verified;
  std::string tls_version;  // "TLSv1.3", ...; empty: unknown
  std::string issuer;       // the site certificate's issuer; empty: unknown

  // The proxy the transfer went through, as libcurl takes it; empty for a
  // direct one. And whether that proxy looks up the site's name itself.
  std::string proxy;
  bool proxy_resolves_names = false;

  std::string body;  // decoded as UTF-8, as get_page gives it
};

// GETs `url` (with `query`) on `engine` as get_page does, also learning the
// TLS facts of a new connection. Never writes anything.
probe_result probe(transfer_engine& engine, const std::string& url, const query_params& query = {},
                   const fetch_options& options = {});

// The issuer of the certificate that the server of `url` (an https
// address) shows, read from a TLS handshake on `engine` made for this
// alone, through the configured proxy, with the certificate checks off: no
// request is sent, and the connection is closed at once, so nothing else
// ever travels on it. Empty when the handshake fails too or the library
// tells no issuer.
std::string unverified_issuer(transfer_engine& engine, const std::string& url,
                              const fetch_options& options = {});

// The proxy that a transfer to `url` goes through, as libcurl chooses it
// under `config`: the configured proxy (a setting, or the
// system's) unless its bypass list names the host; else the standard
// variable for the URL's scheme (https_proxy, HTTPS_PROXY, then all_proxy,
// ALL_PROXY; http_proxy, then all_proxy, ALL_PROXY) unless no_proxy (else
// NO_PROXY) names the host.
struct proxy_use {
  std::string address;   // empty: a direct connection
  std::string variable;  // the standard variable it came from; empty for the configured one
};
proxy_use proxy_for(const site_config& config, const std::string& url);

// The scheme, host and port (only when not the scheme's own) of `url`, in
// lower case, without any user name or password; empty when `url` is no
// http or https address.
std::string origin_of(const std::string& url);

// The host of `url`, without brackets; empty when there is none.
std::string host_of(const std::string& url);

// The port written in `url` when it is not its scheme's own; empty
// otherwise.
std::string port_of(const std::string& url);

// Whether `host` is an IPv4 or IPv6 address rather than a name.
bool is_ip_address(const std::string& host);

}  // namespace velmarra

#endif  // VELMARRA_SITE_PROBE_H_
