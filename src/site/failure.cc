#include "site/failure.h"

#include <string>

#include "site/engine.h"

namespace velmarra {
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

std::string transfer_failure_line(const response& r) {
  if (r.code != CURLE_OK && r.proxy_status >= 300) {
    // A 5xx is the proxy's own failure to reach the site; the rest refuse.
    const char* words = r.proxy_status >= 500 ? "代理服务器无法连接网站" : "代理服务器拒绝了连接";
    return std::string("请求出错,错误信息:") + words + ",代码 " + std::to_string(r.proxy_status) +
           "(" + curl_easy_strerror(r.code) + ")";
  }
  return transfer_failure_line(r.code);
}

std::string status_failure_line(long status) {
  return "请求出错,错误代码:" + std::to_string(status);
}

}  // namespace velmarra
