// The lines that tell why a fetch brought no page or a save no file, as the
// screens write them and the commands quote them. Made here, where the
// transfer's result is known; written only by the layers above.
#ifndef VELMARRA_SITE_FAILURE_H_
#define VELMARRA_SITE_FAILURE_H_

#include <curl/curl.h>

#include <string>

namespace velmarra {

struct response;

// "请求出错,错误信息:{}": the line of a transfer that brought no usable
// response. The common failures (a name that does not resolve, a connection
// refused, a time-out, a certificate not trusted, a failed TLS handshake, a
// proxy's failures, too many redirects) are told in Chinese with libcurl's
// text for `code` after them in brackets; the rest in libcurl's text alone.
std::string transfer_failure_line(CURLcode code);

// transfer_failure_line for a transfer that ended in `r`; when a proxy
// answered the CONNECT of the tunnel to the site with no success, the line
// says so with the proxy's status: "请求出错,错误信息:代理服务器拒绝了连接,代码
// 407({libcurl's text})", or for a 5xx "代理服务器无法连接网站".
std::string transfer_failure_line(const response& r);

// "请求出错,错误代码:{status}": the line of a response with a status not
// wanted.
std::string status_failure_line(long status);

}  // namespace velmarra

#endif  // VELMARRA_SITE_FAILURE_H_
