#include "saving/save.h"

#include <curl/curl.h>

#include <string_view>
#include <utility>

#include "saving/disk.h"
#include "saving/file_name.h"
#include "saving/response.h"
#include "site/failure.h"

namespace velmarra {

namespace {

void fail_save(save_state& s, const std::string& reason) {
  s.save_failed = true;
  s.save_error = reason;
}

// Switches of the decoding a save may make, so that a server whose coding
// changes from response to response cannot keep it asking.
constexpr int kMaxRecodes = 2;

// The reasons of the responses that are not the bytes asked.
const char* const kWrongPart = "服务器发来的不是所请求的文件片段";
const char* const kTooLong = "服务器发来的数据多于它声明的长度";

// The final response's head: check its status and open the file. A 200
// starts the file afresh, a 206 for the bytes asked goes on with it. False
// ends the transfer.
bool begin_body(save_state& s, const response& head) {
  const response_headers& h = head.headers;
  const std::string coding = content_coding(h.content_encoding);
  if (head.status == 206) {
    // Bytes from another place, or of another version than those saved (a
    // server that ignored If-Range names the version it sent; one that names
    // none is taken at its word), or in a coding whose offsets are not those
    // of the saved bytes, would make a file of two: the whole file instead.
    const std::string named = strong_validator(h.etag, h.last_modified);
    const std::optional<byte_range> range =
        s.ranged ? parse_content_range(h.content_range) : std::nullopt;
    if (!range || range->first != s.have ||
        (range->length && s.length && *range->length != *s.length) ||
        (!named.empty() && named != s.validator) || !coding.empty()) {
      s.mismatch = kWrongPart;
      return false;
    }
    if (range->length) s.length = range->length;
    s.expect = range->last - range->first + 1;
    s.have_before = s.have;
    s.body_begun = true;
    return true;
  }
  if (head.status != 200) {
    s.bad_status = head.status;
    return false;
  }
  // The name comes from the first response and holds for every later try.
  if (s.part.base_name.empty()) {
    s.part.base_name = download_file_name(h.content_disposition,
                                          head.effective_url.empty() ? s.url : head.effective_url);
    // Skipping a file already there, or one that another save is writing,
    // drops the transfer before any byte of it is written. A ".part" that
    // no save writes is what a save that was killed left: it is told, not
    // taken for the file nor replaced.
    if (s.skip_existing) {
      std::string path = disk::join_path(s.part.folder, s.part.base_name);
      const std::string part = path + ".part";
      const disk::file_use use = disk::use_of(part);
      if (use == disk::file_use::written || disk::exists(path)) {
        s.existing = std::move(path);
        return false;
      }
      if (use == disk::file_use::left) {
        fail_save(s, part + " 是中断的下载留下的未完成文件,没有程序在写入它;删除它后再试");
        return false;
      }
    }
  }
  // Whether libcurl undoes a content coding is set before the request: when
  // this response wants the other way, the try is made again at once.
  const bool raw = name_keeps_coding(s.part.base_name, coding);
  if (raw != s.raw && s.recodes < kMaxRecodes) {
    ++s.recodes;
    s.raw = raw;
    s.recode = true;
    return false;
  }
  const bool decoded = !coding.empty() && !s.raw;
  // The offsets of a range are those of the encoded bytes: a file that came
  // encoded is asked for whole again.
  s.validator = coding.empty() ? strong_validator(h.etag, h.last_modified) : "";
  const std::optional<uint64_t> announced = content_length(h.content_length);
  s.length.reset();
  s.expect.reset();
  if (announced && !decoded) s.length = s.expect = announced;
  // Text by its type only when its bytes arrive decoded.
  s.plain_text = (coding.empty() || decoded) && is_text_file("", h.content_type);
  s.have_before = 0;
  if (s.part.file != disk::no_file) {
    // A try before left bytes of this or another version: they go.
    std::string err;
    s.have = 0;
    if (!disk::truncate(s.part.file, &err)) {
      fail_save(s, "无法写入 " + s.part.part_path + ":" + err);
      return false;
    }
    s.body_begun = true;
    return true;
  }
  std::string reason;
  s.body_begun = create_part(s.part, &reason);
  if (!s.body_begun) fail_save(s, reason);
  return s.body_begun;
}

bool write_body(save_state& s, std::string_view bytes) {
  // More than the response announced is no part of the file: it is a
  // broken response, whatever the bytes before it were.
  if (s.expect && s.have - s.have_before + bytes.size() > *s.expect) {
    s.mismatch = kTooLong;
    return false;
  }
  std::string err;
  if (!disk::write_all(s.part.file, bytes.data(), bytes.size(), &err)) {
    fail_save(s, "无法写入 " + s.part.part_path + ":" + err);
    return false;
  }
  s.have += bytes.size();
  if (!bytes.empty()) s.wrote = true;
  return true;
}

// What the try that ended in `r` came to; in *wait a Retry-After that the
// server asked for.
try_end end_of_try(save_state& s, const response& r, std::time_t now, std::optional<int>* wait) {
  s.status = s.bad_status != 0 ? s.bad_status : (r.code == CURLE_OK ? r.status : 0);
  s.code = r.code;
  s.transfer_line.clear();
  // The transfers that these stopped end with no result of libcurl's own.
  if (s.save_failed) return try_end::failed;
  if (!s.existing.empty()) {
    // The response that named the file was a 200; its transfer was dropped.
    s.code = CURLE_OK;
    s.status = 200;
    return try_end::exists;
  }
  if (s.recode) return try_end::recode;
  if (!s.mismatch.empty()) return try_end::mismatch;
  if (r.code != CURLE_OK && s.bad_status == 0) {
    s.transfer_line = transfer_failure_line(r);
    return is_transient_failure(r) ? try_end::broken : try_end::failed;
  }
  s.code = CURLE_OK;
  if (s.status == 416 && s.ranged) return try_end::again;
  if (s.status == 200 || s.status == 206) {
    // All that came, and still short of the length announced, or of the
    // last byte a 206 named (its total may be untold: "*").
    if ((s.length && s.have < *s.length) || (s.expect && s.have - s.have_before < *s.expect)) {
      s.code = CURLE_PARTIAL_FILE;
      s.transfer_line = transfer_failure_line(CURLE_PARTIAL_FILE);
      return try_end::broken;
    }
    // A text file is converted while it is still its ".part" file, so that
    // an end meanwhile leaves nothing; its EPUB follows once it has its name.
    std::string reason;
    std::string text;
    const bool is_text = reads_text_files(s.text.reader) && s.have <= max_text_file_bytes &&
                         (s.plain_text || is_text_file(s.part.base_name, ""));
    if (is_text && !convert_part(s.part, s.text, &text, &s.result.text, &reason)) {
      fail_save(s, reason);
      return try_end::failed;
    }
    if (finish_part(s.part, &reason)) {
      if (is_text)
        finish_text_report(s.part.final_path, s.part.folder, s.text, text, &s.result.text);
      return try_end::saved;
    }
    s.result.text = {};
    fail_save(s, reason);
    return try_end::failed;
  }
  if (!is_passing_status(s.status)) return try_end::failed;
  if (!r.headers.retry_after.empty()) *wait = retry_after_seconds(r.headers.retry_after, now);
  return try_end::broken;
}

// The result of the save that ended with its last try.
save_result result_of(save_state& s) {
  save_result result;
  result.text = std::move(s.result.text);
  result.http_status = s.status;
  result.transfer_code = s.code;
  if (s.end == try_end::saved) {
    result.outcome = save_outcome::saved;
    result.path = s.part.final_path;
    return result;
  }
  if (s.end == try_end::exists) {
    result.outcome = save_outcome::exists;
    result.path = s.existing;
    return result;
  }
  discard_part(s.part);
  if (s.save_failed) {
    result.failure = "保存失败:" + s.save_error;
  } else if (s.end == try_end::mismatch) {
    result.failure = "请求出错,错误信息:" + s.mismatch;
  } else if (s.code != CURLE_OK) {
    result.failure = s.transfer_line;
  } else {
    result.failure = status_failure_line(s.status);
  }
  return result;
}

}  // namespace

save_state new_save(const std::string& url, const std::string& folder, if_taken taken) {
  save_state s;
  s.url = url;
  s.part.folder = folder;
  s.skip_existing = taken == if_taken::skip;
  return s;
}

save_try next_try(save_state& s, const fetch_options& limits,
                  std::function<void(uint64_t, uint64_t)> on_progress) {
  s.ranged = !s.whole && !s.ranges_off && s.have > 0 && !s.validator.empty();
  s.bad_status = 0;
  s.body_begun = false;
  s.wrote = false;
  s.recode = false;
  s.mismatch.clear();
  s.expect.reset();

  save_try t;
  request& req = t.req;
  req.url = s.url;
  req.limits = limits;
  req.no_size_limit = true;
  req.identity = true;
  req.decode = !s.raw;
  // A file asked for over TLS never comes in clear: a redirect from an
  // https link to http fails as one to an unsupported scheme, before any
  // request.
  req.no_downgrade = true;
  if (s.ranged) {
    req.range = std::to_string(s.have) + "-";
    req.extra_headers.push_back("If-Range: " + s.validator);
  }
  t.observer.on_head = [&s](const response& head) { return begin_body(s, head); };
  t.observer.on_body = [&s](std::string_view bytes) { return write_body(s, bytes); };
  if (on_progress) {
    t.observer.on_progress = [&s, shown = std::move(on_progress)](uint64_t now, uint64_t total) {
      // The whole file's bytes, those of the tries before included.
      if (s.body_begun) shown(s.have_before + now, total > 0 ? s.have_before + total : 0);
    };
  }
  return t;
}

save_step after_try(save_state& s, const response& r, const retry_plan& plan, std::time_t now) {
  std::optional<int> asked;
  s.end = end_of_try(s, r, now, &asked);
  ++s.tries;
  save_step step;
  // A switch of the decoding is bounded by the switches a save may make.
  if (s.end == try_end::recode) {
    step.next = save_step::kind::try_again;
    return step;
  }
  s.whole = false;
  if (s.end == try_end::mismatch && !s.ranges_off) {
    // The server sent other bytes than asked, or more than it announced:
    // once, the whole file from its start, never again by ranges.
    s.ranges_off = true;
    s.whole = true;
    step.next = save_step::kind::try_again;
    return step;
  }
  if (s.end == try_end::again && !s.started_over) {
    // The server has no such part of the file (any more): once, the whole
    // file from its start.
    s.started_over = true;
    s.whole = true;
    step.next = save_step::kind::try_again;
    return step;
  }
  const int max_in_a_row = static_cast<int>(plan.delays_s.size());
  // A link that breaks now and then still brings a long file: a try that
  // got bytes gives the save its further tries and short waits back.
  if (s.end == try_end::broken && s.wrote) s.in_a_row = 0;
  if (s.end != try_end::broken || s.in_a_row == max_in_a_row || s.tries >= plan.max_tries ||
      (asked && *asked > plan.max_retry_after_s)) {
    s.result = result_of(s);
    return step;
  }
  step.next = save_step::kind::wait;
  step.seconds = asked ? *asked : plan.delays_s[static_cast<size_t>(s.in_a_row)];
  step.attempt = ++s.in_a_row;
  step.attempts = max_in_a_row;
  return step;
}

}  // namespace velmarra
