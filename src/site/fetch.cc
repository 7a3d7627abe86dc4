#include "site/fetch.h"

#include <curl/curl.h>

#include "base/percent.h"
#include "base/utf8.h"
#include "console/console.h"
#include "site/handle.h"

namespace velmarra {

std::string base_url;
const std::vector<std::string> headers = {
    "user-agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/91.0.4472.164 Safari/537.36",
};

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

page_result get_page(const std::string& url, const query_params& query,
                     const fetch_options& options) {
  page_result r;
  auto failed = [&r](CURLcode code) {
    r.transfer_code = code;
    r.failure = transfer_failure_line(code);
    return r;
  };
  if (CURLcode code = check_web_address(url); code != CURLE_OK) return failed(code);
  CURL* h = kept_handle();
  if (h == nullptr) return failed(CURLE_FAILED_INIT);
  limited_body t;
  t.limit = options.max_body_bytes;
  std::string full = url + query_string(query);
  set_common_options(h, options);
  curl_easy_setopt(h, CURLOPT_URL, full.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_to_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  CURLcode code = curl_easy_perform(h);
  if (t.too_large) code = CURLE_FILESIZE_EXCEEDED;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.http_status);
  if (code != CURLE_OK) {
    r.transfer_code = code;
    r.failure = transfer_failure_line(h, code);
    return r;
  }
  if (r.http_status != 200) {
    r.failure = status_failure_line(r.http_status);
    return r;
  }
  r.text = to_utf8(t.bytes);
  return r;
}

std::optional<std::string> fetch_page(const std::string& url, const query_params& query,
                                      const fetch_options& options) {
  flush_output();  // the loading line shows while the request waits
  page_result r = get_page(url, query, options);
  if (!r.text) {
    write_line(r.failure);
    // No answer, or one that refuses or limits the program: which step
    // fails is for velmarra check to tell.
    const bool refused = r.http_status == 403 || r.http_status == 429 || r.http_status == 503;
    hold_failure(r.transfer_code != 0 || refused);
  }
  return std::move(r.text);
}

}  // namespace velmarra
