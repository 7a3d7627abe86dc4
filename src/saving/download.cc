#include "saving/download.h"

#include <curl/curl.h>

#include <optional>

#include "saving/transfer.h"
#include "site/handle.h"

namespace velmarra {

std::string save_line(const save_result& result) {
  switch (result.outcome) {
    case save_outcome::saved:
      return "已保存: " + result.path;
    case save_outcome::exists:
      return "已存在: " + result.path;
    case save_outcome::failed:
      break;
  }
  return result.failure;
}

save_result save_download(const std::string& url, const std::string& folder,
                          const fetch_options& options, const retry_plan& plan, if_taken taken) {
  save_result result;
  auto failed = [&result](CURLcode code) {
    result.transfer_code = code;
    result.failure = transfer_failure_line(code);
    return result;
  };
  if (CURLcode code = check_web_address(url); code != CURLE_OK) return failed(code);
  save_state d;
  d.h = kept_handle();
  if (d.h == nullptr) return failed(CURLE_FAILED_INIT);
  d.url = url;
  d.part.folder = folder;
  d.skip_existing = taken == if_taken::skip;
  const int max_in_a_row = static_cast<int>(plan.delays_s.size());
  int tries = 0;
  int in_a_row = 0;  // further tries since the last one that wrote a byte
  bool started_over = false;
  bool whole = false;
  CURLcode code = CURLE_OK;
  long status = 0;
  try_end end = try_end::failed;
  while (true) {
    set_up_try(d, options);
    std::optional<int> asked;
    end = try_once(d, whole, &code, &status, &asked);
    ++tries;
    if (end == try_end::recode) continue;  // bounded by the switches a save may make
    whole = false;
    if (end == try_end::mismatch && !d.ranges_off) {
      // The server sent other bytes than asked, or more than it announced:
      // once, the whole file from its start, never again by ranges.
      d.ranges_off = true;
      whole = true;
      continue;
    }
    if (end == try_end::again && !started_over) {
      // The server has no such part of the file (any more): once, the
      // whole file from its start.
      started_over = true;
      whole = true;
      continue;
    }
    if (end != try_end::broken) break;
    // A link that breaks now and then still brings a long file: a try that
    // got bytes gives the save its further tries and short waits back.
    if (d.wrote) in_a_row = 0;
    if (in_a_row == max_in_a_row || tries >= plan.max_tries) break;
    if (asked && *asked > plan.max_retry_after_s) break;
    const int seconds = asked ? *asked : plan.delays_s[static_cast<size_t>(in_a_row)];
    ++in_a_row;
    show_waiting(d.progress, seconds, in_a_row, max_in_a_row);
    if (plan.wait) plan.wait(seconds);
    end_progress(d.progress);
  }
  // The header list goes with the save.
  curl_easy_setopt(d.h, CURLOPT_RANGE, nullptr);
  curl_easy_setopt(d.h, CURLOPT_HTTPHEADER, nullptr);
  result.http_status = status;
  result.transfer_code = code;
  if (end == try_end::saved) {
    result.outcome = save_outcome::saved;
    result.path = d.part.final_path;
    return result;
  }
  if (end == try_end::exists) {
    result.outcome = save_outcome::exists;
    result.path = d.existing;
    return result;
  }
  discard_part(d.part);
  if (d.save_failed) {
    result.failure = "保存失败:" + d.save_error;
  } else if (end == try_end::mismatch) {
    result.failure = "请求出错,错误信息:" + d.mismatch;
  } else if (code != CURLE_OK) {
    result.failure = transfer_failure_line(d.h, code);
  } else {
    result.failure = status_failure_line(status);
  }
  return result;
}

}  // namespace velmarra
