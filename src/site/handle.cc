#include "site/handle.h"

#include <string>

#include "base/percent.h"
#include "base/text.h"
#include "site/config.h"
#include "site/engine.h"

namespace velmarra {
namespace {

// The kept handle and the configuration of every transfer. Made on first use, after
// curl_global_init, so that it is destroyed before the TLS library's own
// clean-up at exit.
struct kept_state {
  CURL* handle = nullptr;
  curl_slist* header_list = nullptr;
  site_config config;

  kept_state() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (const auto& h : headers) {
      curl_slist* grown = curl_slist_append(header_list, h.c_str());
      if (grown == nullptr) break;  // out of memory: the header goes short
      header_list = grown;
    }
  }
  ~kept_state() {
    close();
    curl_slist_free_all(header_list);
    curl_global_cleanup();
  }
  kept_state(const kept_state&) = delete;
  kept_state& operator=(const kept_state&) = delete;

  void close() {
    if (handle != nullptr) curl_easy_cleanup(handle);
    handle = nullptr;
  }
};

kept_state& kept() {
  static kept_state state;
  return state;
}

}  // namespace

CURL* kept_handle() {
  kept_state& k = kept();
  if (k.handle == nullptr) {
    k.handle = curl_easy_init();
  } else {
    // Options only; connections, sessions, DNS answers and the trust store
    // stay.
    curl_easy_reset(k.handle);
  }
  return k.handle;
}

void close_kept_handle() { kept().close(); }

void configure_site(const site_config& config) {
  kept_state& k = kept();
  k.close();
  k.config = config;
}

size_t append_to_body(char* data, size_t size, size_t count, void* body) {
  auto* b = static_cast<limited_body*>(body);
  size_t n = size * count;
  if (b->bytes.size() + n > b->limit) {
    b->too_large = true;
    return 0;  // makes libcurl abort the transfer
  }
  b->bytes.append(data, n);
  return n;
}

const site_config& configured_site() { return kept().config; }

namespace {

// What the common failures mean, in the user's words; none for the rest.
const char* failure_in_words(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "无法解析服务器的域名";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "无法解析代理服务器的域名";
    case CURLE_COULDNT_CONNECT:
      return "无法连接服务器";
    case CURLE_PROXY:
      return "代理服务器拒绝了连接";
    case CURLE_OPERATION_TIMEDOUT:
      return "请求超时";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "服务器的证书不受信任";
    case CURLE_SSL_CONNECT_ERROR:
      return "安全连接的握手失败";
    case CURLE_TOO_MANY_REDIRECTS:
      return "重定向次数过多";
    default:
      return nullptr;
  }
}

}  // namespace

std::string transfer_failure_line(CURLcode code) {
  std::string line = "请求出错,错误信息:";
  // libcurl's own text follows, so that the failure can still be looked up.
  if (const char* words = failure_in_words(code)) {
    line += words;
    line += '(';
    line += curl_easy_strerror(code);
    line += ')';
  } else {
    line += curl_easy_strerror(code);
  }
  return line;
}

std::string transfer_failure_line(CURL* h, CURLcode code) {
  long proxy_status = 0;
  if (code != CURLE_OK &&
      curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &proxy_status) == CURLE_OK &&
      proxy_status >= 300) {
    // A 5xx is the proxy's own failure to reach the site; the rest refuse.
    const char* words = proxy_status >= 500 ? "代理服务器无法连接网站" : "代理服务器拒绝了连接";
    return std::string("请求出错,错误信息:") + words + ",代码 " + std::to_string(proxy_status) +
           "(" + curl_easy_strerror(code) + ")";
  }
  return transfer_failure_line(code);
}

std::string status_failure_line(long status) {
  return "请求出错,错误代码:" + std::to_string(status);
}

CURLcode check_web_address(const std::string& url) {
  if (is_web_address(url)) return CURLE_OK;
  return url.find("://") == std::string::npos ? CURLE_URL_MALFORMAT : CURLE_UNSUPPORTED_PROTOCOL;
}

void set_common_options(CURL* h, const fetch_options& options) {
  set_shared_options(h, kept().config, kept().header_list, options);
}

}  // namespace velmarra
