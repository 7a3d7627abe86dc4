// The program's one transfer engine, on libcurl's multi interface. A request
// says what one transfer is; the options that every transfer shares are set
// in one place (set_shared_options), and a request varies only what its
// fields name. Any number of transfers run at once on the engine's multi
// handle with at most one connection per host: over HTTP/2 they are streams
// of that connection, over HTTP/1.1 they take turns on it. What the run
// keeps (connections, TLS sessions, DNS answers, the loaded trust store)
// serves the next transfer to the same host, and a kept connection that the
// server closed is replaced without a word.
//
// A transfer ends in a response of plain values; nothing here writes to the
// terminal. What happens on the way (the response's head, its body, the
// progress) reaches the caller through the callbacks of a transfer_observer.
#ifndef VELMARRA_SITE_ENGINE_H_
#define VELMARRA_SITE_ENGINE_H_

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/config.h"
#include "site/fetch.h"

namespace velmarra {

// One GET, and how it differs from the program's other transfers.
struct request {
  std::string url;  // an absolute http or https address, query included
  // Time limits, redirects, and the body limit, which holds for a sink too.
  fetch_options limits;
  // No size limit but the caller's sink: limits.max_body_bytes is not applied
  // (a file saved to disk).
  bool no_size_limit = false;
  // Asks for the body as stored ("Accept-Encoding: identity") instead of
  // offering every content coding that libcurl undoes.
  bool identity = false;
  // Undoes the response's content coding, also one it was sent with unasked;
  // false keeps the bytes as they came.
  bool decode = true;
  // From an https address, redirects are followed to https only: one to plain
  // http fails as a redirect to an unsupported scheme.
  bool no_downgrade = false;
  // Header lines sent besides the program's own ("If-Range: ...").
  std::vector<std::string> extra_headers;
  // The bytes asked for, as a Range header names them without "bytes="
  // ("1000-"); empty for the whole body.
  std::string range;
  // Learns the TLS version and the certificate's issuer, which a new
  // connection's handshake shows (a reused connection shows neither), and
  // when the connection was made, which libcurl 7 times only once its TLS
  // handshake has ended.
  bool tls_facts = false;
  // Only a new connection and its TLS handshake, with the certificate checks
  // off and no request sent: reads the issuer of a certificate that the
  // checks refuse (tls_facts is implied). Neither the connection nor its TLS
  // session serves any other transfer; like any new connection, it takes the
  // place of the one kept for the host.
  bool handshake_only = false;
};

// The header values of one response that the program reads, "" for those it
// lacks; each as sent, without the blanks around it. The last of a name
// counts.
struct response_headers {
  std::string content_disposition;
  std::string content_encoding;
  std::string content_length;
  std::string content_range;
  std::string content_type;
  std::string etag;
  std::string last_modified;
  std::string retry_after;
};

// Microseconds from the transfer's start to the end of each stage; none when
// the stage was not reached, or not made (a reused connection is neither
// connected nor handshaken again).
struct transfer_timings {
  std::optional<long long> name_lookup_us;
  std::optional<long long> connect_us;
  std::optional<long long> tls_us;
  std::optional<long long> pretransfer_us;  // all before the request, a proxy's tunnel too
  std::optional<long long> first_byte_us;
  std::optional<long long> total_us;
};

// What a transfer came to.
struct response {
  // The final response's status and headers, those of any redirect before it
  // left out; 0 and none when no response came.
  long status = 0;
  response_headers headers;
  std::string effective_url;  // after redirects
  long redirects = 0;

  // The body, when the observer has no sink; content coding undone unless
  // the request says otherwise.
  std::string body;

  // libcurl's result, its text (English), its fuller account of a failure,
  // and the system's error number it kept (0 for none).
  CURLcode code = CURLE_OK;
  std::string code_text;
  std::string error_detail;
  long os_error = 0;
  // A proxy's status in answer to the CONNECT of a tunnel to the site; 0
  // for none.
  long proxy_status = 0;
  // The observer's on_head or on_body stopped the transfer (code is then
  // CURLE_WRITE_ERROR).
  bool stopped = false;

  std::string primary_ip;    // the address connected to (the proxy's with one)
  std::string http_version;  // "HTTP/2", "HTTP/1.1", ...; empty: no response
  std::string tls_version;   // "TLSv1.3", ...; empty: unknown
  std::string issuer;        // the site certificate's issuer; empty: unknown
  // A request went out (so over a finished handshake, on a new connection or
  // a reused one); known with tls_facts only.
  bool request_sent = false;
  // Whether the certificate was verified: false also when the checks were
  // off; none for plain http or when not known.
  std::optional<bool> tls_verified;
  transfer_timings timings;
};

// The caller's part in a transfer as it runs. Each callback may be left
// empty; they are called from run() (or perform()).
// REQUIRES: a callback starts, runs or closes nothing of the engine.
struct transfer_observer {
  // The final response's status and headers have come (`so_far` holds them
  // and effective_url), before the first byte of its body, or at the end of
  // a successful transfer whose response had no body. False stops the
  // transfer.
  std::function<bool(const response& so_far)> on_head;
  // A piece of the body. When set, the body goes here instead of into
  // response.body. False stops the transfer.
  std::function<bool(std::string_view bytes)> on_body;
  // The body bytes so far and their announced total (0 when unknown), from
  // the head on; now and then, at least once a second.
  std::function<void(uint64_t now, uint64_t total)> on_progress;
};

// Names a transfer from its start until run() hands it back.
using transfer_id = uint64_t;

struct finished_transfer {
  transfer_id id = 0;
  response result;
};

struct running_transfer;  // engine.cc

// The run's transfer machinery: the multi handle with the connections it
// keeps, the share of DNS answers and TLS sessions across transfers, the
// request header list, and the configuration that every transfer follows.
struct transfer_engine {
  // `header_lines` ("name: value") go with every request.
  explicit transfer_engine(site_config config,
                           const std::vector<std::string>& header_lines = headers);
  ~transfer_engine();
  transfer_engine(const transfer_engine&) = delete;
  transfer_engine& operator=(const transfer_engine&) = delete;

  site_config config;
  curl_slist* header_list = nullptr;
  // Null when libcurl could make none; every transfer then fails.
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  // Started and not yet ended, by id; ended and not yet handed back, in the
  // order they ended.
  std::map<transfer_id, std::unique_ptr<running_transfer>> running;
  std::vector<finished_transfer> ended;
  transfer_id last_id = 0;
};

// Sets on `h` what every transfer of the program shares: http and https only
// (redirects too, at most limits.max_redirects), `header_list`, every
// content coding this libcurl undoes, HTTP/2 over TLS where the server offers
// it, no signals, the connect time-out, the stall limit and the body limit of
// `limits`, and the certificate checks and proxy of `config`.
void set_shared_options(CURL* h, const site_config& config, curl_slist* header_list,
                        const fetch_options& limits);

// Adds a transfer of `req` to the engine; it runs while run() or perform()
// runs. One whose address is no http or https address ends at once, without
// traffic.
transfer_id start(transfer_engine& engine, request req, transfer_observer observer = {});

// Runs the transfers in flight until one or more of them have ended, or
// until `until`; hands back those that ended, in the order they ended.
// Empty when nothing is in flight or `until` came first.
std::vector<finished_transfer> run(
    transfer_engine& engine,
    std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);

// The transfers started and not yet handed back.
size_t in_flight(const transfer_engine& engine);

// Starts `req` and runs the engine until it ends: the way to make one
// transfer and wait for it. Other transfers that end meanwhile are kept for
// the next run().
response perform(transfer_engine& engine, request req, transfer_observer observer = {});

// Closes every kept connection and forgets the TLS sessions, DNS answers and
// trust store, as a new engine would start; the configuration stays. Test
// servers have it called before they stop, so as not to wait out the idle
// time of a connection that the client still keeps.
// REQUIRES: nothing in flight.
void close_connections(transfer_engine& engine);

// Makes `config` the one that every later transfer of `engine` follows, and
// closes all it keeps (as close_connections does), so that nothing made
// under the configuration before is reused.
// REQUIRES: nothing in flight.
void configure(transfer_engine& engine, site_config config);

// True when `r` failed in a way that a later try may not meet: no
// connection, a connection lost or silent, a response cut short, a TLS
// handshake whose connection was cut (not one that TLS itself refused).
// Statuses are the caller's to judge.
bool is_transient_failure(const response& r);

// The seconds a Retry-After value asks to wait, counted from `now`: a
// number of seconds, or an HTTP date (one in the past asks for 0). Values
// beyond what an int holds come back as INT_MAX. std::nullopt for anything
// else, which is then not taken as a request to wait.
std::optional<int> retry_after_seconds(std::string_view value, std::time_t now);

}  // namespace velmarra

#endif  // VELMARRA_SITE_ENGINE_H_
