#include "site/engine.h"

#ifdef _WIN32
#include <winsock2.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "base/percent.h"
#include "base/text.h"

namespace velmarra {

// One transfer on the multi handle: its easy handle and what it has
// gathered so far. Made by start(), handed back and freed when it ends.
struct running_transfer {
  running_transfer() = default;
  running_transfer(const running_transfer&) = delete;
  running_transfer& operator=(const running_transfer&) = delete;
  ~running_transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(own_headers);
  }

  transfer_id id = 0;
  request req;
  transfer_observer observer;
  CURL* easy = nullptr;
  curl_slist* own_headers = nullptr;  // the program's and the request's, when it has some
  response r;
  bool head_given = false;  // on_head was called (the body may follow)
  bool too_large = false;
  uint64_t body_bytes = 0;
  char error[CURL_ERROR_SIZE] = "";
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // When libcurl said it had connected, for a libcurl that times the
  // connection only once the TLS handshake has ended.
  std::optional<long long> connected_us;
};

namespace {

// How long run() waits at most between two looks at the transfers when it
// has no time of its own to keep; libcurl's own timers cut it shorter.
constexpr int kLongestPollMs = 1000;

// What follows `label` in `text` up to the end of the line, trimmed; empty
// when `text` does not begin with it.
std::string after_label(std::string_view text, std::string_view label) {
  if (!text.starts_with(label)) return {};
  text.remove_prefix(label.size());
  return trim(text.substr(0, text.find('\n')));
}

// Takes one header line, as it came, into `h`. A status line begins a new
// response (after a redirect or an informational response) and clears them.
void read_header_line(response_headers& h, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    h = {};
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
  value = trim_blanks(value);
  const struct {
    std::string_view name;
    std::string response_headers::*field;
  } kept[] = {
      {"content-disposition", &response_headers::content_disposition},
      {"content-encoding", &response_headers::content_encoding},
      {"content-length", &response_headers::content_length},
      {"content-range", &response_headers::content_range},
      {"content-type", &response_headers::content_type},
      {"etag", &response_headers::etag},
      {"last-modified", &response_headers::last_modified},
      {"retry-after", &response_headers::retry_after},
  };
  for (const auto& k : kept) {
    if (iequals(name, k.name)) {
      h.*k.field = std::string(value);
      return;
    }
  }
}

std::string info_text(CURL* h, CURLINFO what) {
  char* text = nullptr;
  if (curl_easy_getinfo(h, what, &text) != CURLE_OK || text == nullptr) return {};
  return text;
}

// A stage's time; none for 0, which libcurl reports for a stage not reached.
std::optional<long long> microseconds(CURL* h, CURLINFO what) {
  curl_off_t value = 0;
  if (curl_easy_getinfo(h, what, &value) != CURLE_OK || value <= 0) return std::nullopt;
  return static_cast<long long>(value);
}

std::string http_version_name(long version) {
  switch (version) {
    case CURL_HTTP_VERSION_1_0:
      return "HTTP/1.0";
    case CURL_HTTP_VERSION_1_1:
      return "HTTP/1.1";
    case CURL_HTTP_VERSION_2_0:
      return "HTTP/2";
    case CURL_HTTP_VERSION_3:
      return "HTTP/3";
    default:
      return {};
  }
}

// The response so far: what the head callback is shown.
void read_head(running_transfer& t) {
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.r.status);
  t.r.effective_url = info_text(t.easy, CURLINFO_EFFECTIVE_URL);
}

// The final response's head has come: tells the observer. False when it
// stops the transfer.
bool give_head(running_transfer& t) {
  t.head_given = true;
  if (!t.observer.on_head) return true;
  read_head(t);
  if (t.observer.on_head(t.r)) return true;
  t.r.stopped = true;
  return false;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<running_transfer*>(user);
  const size_t n = size * count;
  // Trailers after the body are not the head's.
  if (!t->head_given) read_header_line(t->r.headers, std::string_view(data, n));
  return n;
}

// libcurl hands on the body of the final response only: those of the
// redirects it follows are passed over.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<running_transfer*>(user);
  const size_t n = size * count;
  if (!t->head_given && !give_head(*t)) return 0;  // ends the transfer
  if (!t->req.no_size_limit && t->body_bytes + n > t->req.limits.max_body_bytes) {
    t->too_large = true;
    return 0;
  }
  t->body_bytes += n;
  if (t->observer.on_body) {
    if (t->observer.on_body(std::string_view(data, n))) return n;
    t->r.stopped = true;
    return 0;
  }
  t->r.body.append(data, n);
  return n;
}

int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<running_transfer*>(user);
  if (t->head_given) {
    t->observer.on_progress(static_cast<uint64_t>(std::max<curl_off_t>(now, 0)),
                            static_cast<uint64_t>(std::max<curl_off_t>(total, 0)));
  }
  return 0;
}

// libcurl tells the TLS version it agreed only in its informational lines:
// "SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384 ..." (OpenSSL and
// others); the issuer appears there too, as " issuer: CN=...".
int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* t = static_cast<running_transfer*>(user);
  if (type == CURLINFO_HEADER_OUT) t->r.request_sent = true;
  if (type != CURLINFO_TEXT) return 0;
  const std::string_view line(data, size);
  if (std::string v = after_label(line, "SSL connection using ");
      !v.empty() && t->r.tls_version.empty()) {
    t->r.tls_version = v.substr(0, v.find_first_of(" /"));
  }
  if (std::string v = after_label(trim(line), "issuer:"); !v.empty() && t->r.issuer.empty()) {
    t->r.issuer = v;
  }
  // TCP is connected at "Connected to" (libcurl 7.x) or "Established
  // connection to"; newer releases say neither on a connection that fails
  // later, and the start of the TLS handshake ("ALPN: ...") comes only once
  // it is connected.
  if ((line.starts_with("Connected to ") || line.starts_with("Established connection to ") ||
       line.starts_with("ALPN: ")) &&
      !t->connected_us) {
    t->connected_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - t->started)
                          .count();
  }
  return 0;
}

// True when the system's error says the connection was lost on the way
// rather than refused by the other end's software.
bool is_lost_connection(long os_error) {
  switch (os_error) {
#ifdef _WIN32
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAETIMEDOUT:
    case WSAENETDOWN:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
#else
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENETRESET:
    case ETIMEDOUT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
#endif
      return true;
    default:
      return false;
  }
}

// The header list of a request with lines of its own: the lines of
// `program`, then the request's. Null when it has none (the engine's list
// serves), or when memory ran out (*ok is then false).
curl_slist* own_header_list(const curl_slist* program, const request& req, bool* ok) {
  *ok = true;
  if (req.extra_headers.empty()) return nullptr;
  std::vector<const char*> lines;
  for (; program != nullptr; program = program->next) lines.push_back(program->data);
  for (const auto& line : req.extra_headers) lines.push_back(line.c_str());
  curl_slist* list = nullptr;
  for (const char* line : lines) {
    curl_slist* grown = curl_slist_append(list, line);
    if (grown == nullptr) {
      curl_slist_free_all(list);
      *ok = false;
      return nullptr;
    }
    list = grown;
  }
  return list;
}

void set_request_options(transfer_engine& e, running_transfer& t) {
  CURL* h = t.easy;
  const request& req = t.req;
  set_shared_options(h, e.config, t.own_headers != nullptr ? t.own_headers : e.header_list,
                     req.limits);
  curl_easy_setopt(h, CURLOPT_SHARE, e.share);
  // Waits for a connection being made to the host rather than opening a
  // second: once it turns out to speak HTTP/2, this transfer is a stream of
  // it.
  curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
  // A proxy's answer to CONNECT is no response of the site's.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (t.observer.on_progress) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  if (req.identity) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "identity");
  if (!req.decode) curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  if (req.no_size_limit) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
  if (req.no_downgrade && starts_with_ignoring_case(req.url, "https:")) {
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  if (!req.range.empty()) curl_easy_setopt(h, CURLOPT_RANGE, req.range.c_str());
  if (req.tls_facts || req.handshake_only) {
    curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, on_debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  }
  if (req.handshake_only) {
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    // A connection of its own, closed when done, and a TLS session that is
    // neither taken from the cache nor put into it: nothing unverified is
    // ever reused.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  }
}

// What libcurl knows of the ended transfer `t`, into t.r.
void read_outcome(running_transfer& t, CURLcode code) {
  CURL* h = t.easy;
  response& r = t.r;
  if (code == CURLE_OK && !t.head_given && !t.req.handshake_only && !give_head(t)) {
    code = CURLE_WRITE_ERROR;  // stopped at the head of a response without a body
  }
  if (t.too_large) code = CURLE_FILESIZE_EXCEEDED;
  read_head(t);
  r.code = code;
  r.code_text = curl_easy_strerror(code);
  r.error_detail = t.error;
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &r.os_error);
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &r.proxy_status);
  curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &r.redirects);
  r.primary_ip = info_text(h, CURLINFO_PRIMARY_IP);
  long version = 0;
  if (curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version) == CURLE_OK) {
    r.http_version = http_version_name(version);
  }
  r.timings.name_lookup_us = microseconds(h, CURLINFO_NAMELOOKUP_TIME_T);
  r.timings.connect_us = microseconds(h, CURLINFO_CONNECT_TIME_T);
  if (!r.timings.connect_us) r.timings.connect_us = t.connected_us;
  r.timings.tls_us = microseconds(h, CURLINFO_APPCONNECT_TIME_T);
  r.timings.pretransfer_us = microseconds(h, CURLINFO_PRETRANSFER_TIME_T);
  r.timings.first_byte_us = microseconds(h, CURLINFO_STARTTRANSFER_TIME_T);
  r.timings.total_us = microseconds(h, CURLINFO_TOTAL_TIME_T);

  const std::string& url = r.effective_url.empty() ? t.req.url : r.effective_url;
  if (!starts_with_ignoring_case(url, "https:")) return;
  if (t.req.handshake_only || code == CURLE_PEER_FAILED_VERIFICATION) {
    r.tls_verified = false;  // the checks were off, or refused the certificate
  } else if (code == CURLE_OK) {
    // The checks are on, so a response over TLS means the certificate passed
    // them; the library's own code tells the same where it keeps one.
    long verify = 0;
    const bool known = curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify) == CURLE_OK;
    r.tls_verified = !known || verify == 0;
  }
  curl_certinfo* chain = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CERTINFO, &chain) == CURLE_OK && chain != nullptr &&
      chain->num_of_certs > 0 && chain->certinfo != nullptr) {
    for (curl_slist* item = chain->certinfo[0]; item != nullptr; item = item->next) {
      if (std::string v = after_label(item->data, "Issuer:"); !v.empty()) r.issuer = v;
    }
  }
}

// Hands `t` to the ended list with `code`, without having run it.
void end_unstarted(transfer_engine& e, transfer_id id, const std::string& url, CURLcode code) {
  finished_transfer f;
  f.id = id;
  f.result.code = code;
  f.result.code_text = curl_easy_strerror(code);
  f.result.effective_url = url;
  e.ended.push_back(std::move(f));
}

// Moves the transfers that libcurl reports ended to the ended list.
void collect_ended(transfer_engine& e) {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(e.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    const CURLcode code = msg->data.result;
    char* mine = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &mine);
    auto* t = static_cast<running_transfer*>(static_cast<void*>(mine));
    if (t == nullptr) continue;
    read_outcome(*t, code);
    curl_multi_remove_handle(e.multi, easy);
    finished_transfer f{t->id, std::move(t->r)};
    e.running.erase(t->id);
    e.ended.push_back(std::move(f));
  }
}

// Ends every transfer in flight with `code`: the multi handle failed.
void end_all(transfer_engine& e, CURLcode code) {
  for (auto& [id, t] : e.running) {
    curl_multi_remove_handle(e.multi, t->easy);
    read_outcome(*t, code);
    e.ended.push_back({id, std::move(t->r)});
  }
  e.running.clear();
}

void make_handles(transfer_engine& e) {
  e.multi = curl_multi_init();
  if (e.multi != nullptr) {
    // One connection per host, whatever is in flight: over HTTP/2 the
    // transfers are its streams, over HTTP/1.1 they wait their turn.
    curl_multi_setopt(e.multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
    curl_multi_setopt(e.multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  }
  // The connections and the trust store are kept by the multi handle; DNS
  // answers and TLS sessions only within one easy handle, unless shared.
  e.share = curl_share_init();
  if (e.share != nullptr) {
    curl_share_setopt(e.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(e.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
}

void free_handles(transfer_engine& e) {
  end_all(e, CURLE_ABORTED_BY_CALLBACK);
  e.ended.clear();
  if (e.multi != nullptr) curl_multi_cleanup(e.multi);
  if (e.share != nullptr) curl_share_cleanup(e.share);
  e.multi = nullptr;
  e.share = nullptr;
}

}  // namespace

transfer_engine::transfer_engine(site_config config_in,
                                 const std::vector<std::string>& header_lines)
    : config(std::move(config_in)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (const auto& line : header_lines) {
    curl_slist* grown = curl_slist_append(header_list, line.c_str());
    if (grown == nullptr) break;  // out of memory: the header goes short
    header_list = grown;
  }
  make_handles(*this);
}

transfer_engine::~transfer_engine() {
  free_handles(*this);
  curl_slist_free_all(header_list);
  curl_global_cleanup();
}

void set_shared_options(CURL* h, const site_config& config, curl_slist* header_list,
                        const fetch_options& limits) {
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every coding built in
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // The trust store, once loaded, serves every new connection of the run
  // (TLS libraries other than OpenSSL ignore this).
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 24L * 60 * 60);
  if (!config.ca_bundle.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, config.ca_bundle.c_str());
    // A CA of one's own rarely publishes revocation lists, and Schannel would
    // refuse its certificates for want of one; other TLS backends ignore this.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_REVOKE));
  }
  if (config.proxy == "none") {
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // direct, whatever the environment says
  } else if (!config.proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, config.proxy.c_str());
    // A proxy of the settings serves every host but those of its own bypass
    // list; an empty list keeps no_proxy/NO_PROXY from sending any direct.
    curl_easy_setopt(h, CURLOPT_NOPROXY, config.no_proxy.c_str());
  }
}

transfer_id start(transfer_engine& engine, request req, transfer_observer observer) {
  const transfer_id id = ++engine.last_id;
  if (!is_web_address(req.url)) {
    // libcurl would guess a scheme for an address without one.
    end_unstarted(engine, id, req.url,
                  req.url.find("://") == std::string::npos ? CURLE_URL_MALFORMAT
                                                           : CURLE_UNSUPPORTED_PROTOCOL);
    return id;
  }
  auto t = std::make_unique<running_transfer>();
  t->id = id;
  t->req = std::move(req);
  t->observer = std::move(observer);
  bool headers_ok = true;
  t->own_headers = own_header_list(engine.header_list, t->req, &headers_ok);
  t->easy = engine.multi != nullptr && headers_ok ? curl_easy_init() : nullptr;
  if (t->easy == nullptr) {
    end_unstarted(engine, id, t->req.url, headers_ok ? CURLE_FAILED_INIT : CURLE_OUT_OF_MEMORY);
    return id;
  }
  set_request_options(engine, *t);
  if (curl_multi_add_handle(engine.multi, t->easy) != CURLM_OK) {
    end_unstarted(engine, id, t->req.url, CURLE_FAILED_INIT);
    return id;
  }
  engine.running.emplace(id, std::move(t));
  return id;
}

std::vector<finished_transfer> run(transfer_engine& engine,
                                   std::optional<std::chrono::steady_clock::time_point> until) {
  using clock = std::chrono::steady_clock;
  while (true) {
    if (!engine.running.empty()) {
      int still_running = 0;
      if (curl_multi_perform(engine.multi, &still_running) != CURLM_OK) {
        end_all(engine, CURLE_FAILED_INIT);
      }
      collect_ended(engine);
    }
    if (!engine.ended.empty()) return std::exchange(engine.ended, {});
    if (engine.running.empty()) return {};
    int wait_ms = kLongestPollMs;
    if (until) {
      const clock::time_point now = clock::now();
      if (now >= *until) return {};
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
      wait_ms = static_cast<int>(std::min<long long>(left, kLongestPollMs));
    }
    if (curl_multi_poll(engine.multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
      end_all(engine, CURLE_FAILED_INIT);
    }
  }
}

size_t in_flight(const transfer_engine& engine) {
  return engine.running.size() + engine.ended.size();
}

response perform(transfer_engine& engine, request req, transfer_observer observer) {
  const transfer_id id = start(engine, std::move(req), std::move(observer));
  std::vector<finished_transfer> others;
  while (true) {
    for (finished_transfer& f : run(engine)) {
      if (f.id != id) {
        others.push_back(std::move(f));
        continue;
      }
      engine.ended.insert(engine.ended.begin(), std::make_move_iterator(others.begin()),
                          std::make_move_iterator(others.end()));
      return std::move(f.result);
    }
  }
}

void close_connections(transfer_engine& engine) {
  free_handles(engine);
  make_handles(engine);
}

void configure(transfer_engine& engine, site_config config) {
  free_handles(engine);
  engine.config = std::move(config);
  make_handles(engine);
}

bool is_transient_failure(const response& r) {
  switch (r.code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    case CURLE_SSL_CONNECT_ERROR:
      // A handshake whose connection was reset, or ended without a TLS
      // reason, as older libcurl words it ("SSL_ERROR_SYSCALL") and as newer
      // libcurl passes on OpenSSL's own reason ("unexpected eof while
      // reading"). libcurl before 8.8 keeps the system's error of an earlier
      // failure on the handle; each transfer here has a handle of its own.
      return is_lost_connection(r.os_error) ||
             r.error_detail.find("SSL_ERROR_SYSCALL") != std::string::npos ||
             r.error_detail.find("unexpected eof while reading") != std::string::npos;
    default:
      return false;
  }
}

std::optional<int> retry_after_seconds(std::string_view value, std::time_t now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    long long seconds = 0;
    for (char c : value) {
      seconds = seconds * 10 + (c - '0');
      if (seconds > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(seconds);
  }
  const std::string text(value);
  const std::time_t when = curl_getdate(text.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  if (when <= now) return 0;
  const auto ahead = static_cast<long long>(when) - static_cast<long long>(now);
  return ahead > INT_MAX ? INT_MAX : static_cast<int>(ahead);
}

}  // namespace velmarra
