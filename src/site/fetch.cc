#include "site/fetch.h"

#include <curl/curl.h>

#include <memory>

#include "console/console.h"
#include "console/text.h"
#include "settings.h"
#include "site/request.h"

namespace velmarra {

std::string base_url;
const std::vector<std::string> headers = {
    "user-agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/91.0.4472.164 Safari/537.36",
};

namespace {

struct transfer {
  std::string body;
  size_t limit = 0;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  size_t n = size * count;
  if (t->body.size() + n > t->limit) {
    t->too_large = true;
    return 0;  // makes libcurl abort the transfer
  }
  t->body.append(data, n);
  return n;
}

}  // namespace

void report_failure(CURLcode code) {
  std::string line = "请求出错,错误信息:";
  line += curl_easy_strerror(code);
  write_line(line);
}

bool check_web_address(const std::string& url) {
  if (is_web_address(url)) return true;
  report_failure(url.find("://") == std::string::npos ? CURLE_URL_MALFORMAT
                                                      : CURLE_UNSUPPORTED_PROTOCOL);
  return false;
}

header_list make_header_list() {
  header_list list;
  for (const auto& h : headers) {
    curl_slist* grown = curl_slist_append(list.get(), h.c_str());
    if (grown == nullptr) return nullptr;
    (void)list.release();
    list.reset(grown);
  }
  return list;
}

void set_request_options(CURL* h, const char* url, curl_slist* header_lines,
                         const fetch_options& options) {
  curl_easy_setopt(h, CURLOPT_URL, url);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_lines);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_bundle.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, settings.ca_bundle.c_str());
    // A CA of one's own rarely publishes revocation lists, and Schannel would
    // refuse its certificates for want of one; other TLS backends ignore this.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_REVOKE));
  }
  if (settings.proxy == "none") {
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // direct, whatever the environment says
  } else if (!settings.proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, settings.proxy.c_str());
    if (!settings.no_proxy.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, settings.no_proxy.c_str());
  }
}

std::string form_encode(std::string_view text) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string query_string(const query_params& query) {
  std::string out;
  for (const auto& [name, value] : query) {
    out += out.empty() ? '?' : '&';
    out += form_encode(name);
    out += '=';
    out += form_encode(value);
  }
  return out;
}

std::optional<std::string> fetch_page(const std::string& url, const query_params& query,
                                      const fetch_options& options) {
  flush_output();  // the loading line shows while the request waits
  if (!check_web_address(url)) return std::nullopt;
  easy_handle easy(curl_easy_init());
  if (!easy) {
    report_failure(CURLE_FAILED_INIT);
    return std::nullopt;
  }
  header_list header_lines = make_header_list();
  if (!header_lines) {
    report_failure(CURLE_OUT_OF_MEMORY);
    return std::nullopt;
  }

  transfer t;
  t.limit = options.max_body_bytes;
  std::string full = url + query_string(query);
  CURL* h = easy.get();
  set_request_options(h, full.c_str(), header_lines.get(), options);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  CURLcode code = curl_easy_perform(h);
  if (t.too_large) code = CURLE_FILESIZE_EXCEEDED;
  if (code != CURLE_OK) {
    report_failure(code);
    return std::nullopt;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    write_line("请求出错,错误代码:" + std::to_string(status));
    return std::nullopt;
  }
  return to_utf8(t.body);
}

}  // namespace velmarra
