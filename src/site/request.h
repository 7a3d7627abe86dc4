// What every request of the program has in common, for the transfers of
// src/site/ (pages and downloads): the header list, the libcurl options, and
// the line written when no usable answer arrives.
#ifndef VELMARRA_SITE_REQUEST_H_
#define VELMARRA_SITE_REQUEST_H_

#include <curl/curl.h>

#include <memory>

#include "site/fetch.h"

namespace velmarra {

struct easy_deleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct slist_deleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using easy_handle = std::unique_ptr<CURL, easy_deleter>;
using header_list = std::unique_ptr<curl_slist, slist_deleter>;

// `headers` as a libcurl list; null when memory ran out.
header_list make_header_list();

// Sets on `h` what every request carries: the address, http and https only
// (redirects too), redirects followed up to the limit, `headers`, the
// connect and stall limits of `options`, certificate checks with the
// configured CA bundle, and the proxy settings. Leaves content coding, size
// limits and the callbacks to the caller.
void set_request_options(CURL* h, const char* url, curl_slist* headers,
                         const fetch_options& options);

// Writes "请求出错,错误信息:{}" with libcurl's text for `code`.
void report_failure(CURLcode code);

// Fails (writing the line above) for anything but an absolute http or https
// address, before any name look-up, since libcurl would otherwise guess a
// scheme.
bool check_web_address(const std::string& url);

}  // namespace velmarra

#endif  // VELMARRA_SITE_REQUEST_H_
