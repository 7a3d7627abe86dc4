// Fetching the site's pages: the base address, the request header, and
// fetch_page, which turns one HTTPS GET into the page's text or a failure.
#ifndef VELMARRA_SITE_FETCH_H_
#define VELMARRA_SITE_FETCH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmarra {

// The site's base address: scheme and host, no trailing "/". Set once by the
// program entry.
extern std::string base_url;

// The request header lines sent with every request ("name: value").
extern const std::vector<std::string> headers;

using query_params = std::vector<std::pair<std::string, std::string>>;

// Limits of one fetch. The defaults are the program's; tests shorten them.
struct fetch_options {
  long connect_timeout_ms = 15000;
  long stall_seconds = 30;  // abandon a transfer that receives nothing this long
  size_t max_body_bytes = size_t{64} << 20;
  long max_redirects = 10;
};

// GETs `url` (an absolute http or https address) with `query` as its query
// string, carrying `headers`. A 200 answer yields its body, content coding
// undone and decoded as UTF-8 (invalid bytes become U+FFFD), possibly empty.
// Any other status writes "请求出错,错误代码:{status}"; no usable answer at
// all writes "请求出错,错误信息:{reason}". Both yield std::nullopt.
std::optional<std::string> fetch_page(const std::string& url, const query_params& query = {},
                                      const fetch_options& options = {});

// "?name=value&..." with each name and value form-encoded; empty for no
// pairs.
std::string query_string(const query_params& query);

}  // namespace velmarra

#endif  // VELMARRA_SITE_FETCH_H_
