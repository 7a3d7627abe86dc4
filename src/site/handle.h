// The libcurl handle that the site's transfers share, and the options that
// every transfer sets on it. For src/site/ and the saver (src/saving/) only:
// no curl type leaves them.
#ifndef VELMARRA_SITE_HANDLE_H_
#define VELMARRA_SITE_HANDLE_H_

#include <curl/curl.h>

#include <cstddef>
#include <string>

#include "site/fetch.h"

namespace velmarra {

// The run's one kept libcurl handle, with every option back at libcurl's
// default. What it keeps from the transfers before: their open connections
// (HTTP/2 or HTTP/1.1 keep-alive), TLS sessions, DNS answers and the loaded
// trust store. configure_site() closes it, so the next call makes it anew;
// it is closed at program end. Null when libcurl cannot make a handle.
// REQUIRES: one transfer at a time; the caller sets its options afresh each
// time (set_common_options first) and is done with it before the next call.
CURL* kept_handle();

// Sets on `h` what every transfer of the program shares: http and https only
// (redirects too, at most options.max_redirects), the request header, every
// content coding this libcurl undoes, HTTP/2 over TLS where the server offers
// it, no signals, the connect time-out, the stall limit and the body limit of
// `options`, and the certificate checks and proxy of the site_config that
// configure_site() gave. The address, the write callback and
// what is done with the answer are the caller's.
void set_common_options(CURL* h, const fetch_options& options);

// "请求出错,错误信息:{}": the line of a transfer that brought no usable
// answer. The common failures (a name that does not resolve, a connection
// refused, a time-out, a certificate not trusted, a failed TLS handshake, a
// proxy's failures, too many redirects) are told in Chinese with libcurl's
// text for `code` after them in brackets; the rest in libcurl's text alone.
std::string transfer_failure_line(CURLcode code);

// transfer_failure_line for a transfer on `h` that ended with `code`; when
// a proxy answered the CONNECT of the tunnel to the site with no success,
// the line says so with the proxy's status: "请求出错,错误信息:代理服务器拒绝了
// 连接,代码 407({libcurl's text})", or for a 5xx "代理服务器无法连接网站".
std::string transfer_failure_line(CURL* h, CURLcode code);

// "请求出错,错误代码:{status}": the line of an answer with a status not
// wanted.
std::string status_failure_line(long status);

// CURLE_OK for an absolute http or https address; for anything else the
// code that its failure line tells (a malformed address, or an unsupported
// scheme), found before any name look-up, since libcurl would otherwise
// guess a scheme.
CURLcode check_web_address(const std::string& url);

// A page's body, gathered up to `limit` bytes.
struct limited_body {
  std::string bytes;
  size_t limit = 0;
  bool too_large = false;  // more came: the transfer was aborted
};

// The write callback of a transfer whose CURLOPT_WRITEDATA is a
// limited_body: appends, or aborts the transfer past the limit.
size_t append_to_body(char* data, size_t size, size_t count, void* body);

// Closes the kept handle with all it keeps; the next kept_handle() starts
// afresh. Test servers call it before they stop, so as not to wait out the
// idle time of a connection the client still keeps.
void close_kept_handle();

}  // namespace velmarra

#endif  // VELMARRA_SITE_HANDLE_H_
