#include "saving/transfer.h"

#ifdef _WIN32
#include <winsock2.h>
#endif

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "base/text.h"
#include "saving/disk.h"
#include "saving/file_name.h"
#include "saving/retry.h"
#include "site/handle.h"

namespace velmarra {

namespace {

void fail_save(save_state& d, const std::string& reason) {
  d.save_failed = true;
  d.save_error = reason;
}

// Switches of the decoding a save may make, so that a server whose coding
// changes from answer to answer cannot keep it asking.
constexpr int kMaxRecodes = 2;

// The reasons of the answers that are not the bytes asked.
const char* const kWrongPart = "服务器发来的不是所请求的文件片段";
const char* const kTooLong = "服务器发来的数据多于它声明的长度";

// The first bytes of the final answer: check its status and open the file.
// A 200 starts the file afresh, a 206 for the bytes asked goes on with it.
bool begin_body(save_state& d) {
  long status = 0;
  curl_easy_getinfo(d.h, CURLINFO_RESPONSE_CODE, &status);
  if (status == 206) {
    // Bytes from another place, or of another version than those saved (a
    // server that ignored If-Range names the version it sent; one that names
    // none is taken at its word), or in a coding whose offsets are not those
    // of the saved bytes, would make a file of two: the whole file instead.
    const std::string named = strong_validator(d.answer.etag, d.answer.last_modified);
    const std::optional<byte_range> range =
        d.ranged ? parse_content_range(d.answer.content_range) : std::nullopt;
    if (!range || range->first != d.have ||
        (range->length && d.length && *range->length != *d.length) ||
        (!named.empty() && named != d.validator) || !d.answer.content_encoding.empty()) {
      d.mismatch = kWrongPart;
      return false;
    }
    if (range->length) d.length = range->length;
    d.expect = range->last - range->first + 1;
    d.have_before = d.have;
    d.body_begun = true;
    return true;
  }
  if (status != 200) {
    d.bad_status = status;
    return false;
  }
  // The name comes from the first answer and holds for every later try.
  if (d.part.base_name.empty()) {
    char* final_url = nullptr;
    curl_easy_getinfo(d.h, CURLINFO_EFFECTIVE_URL, &final_url);
    d.part.base_name =
        download_file_name(d.answer.disposition, final_url != nullptr ? final_url : d.url);
    // Skipping a file already there, or one that another save is writing,
    // drops the transfer before any byte of it is written. A ".part" that
    // no save writes is what a save that was killed left: it is told, not
    // taken for the file nor replaced.
    if (d.skip_existing) {
      std::string path = disk::join_path(d.part.folder, d.part.base_name);
      const std::string part = path + ".part";
      const disk::file_use use = disk::use_of(part);
      if (use == disk::file_use::written || disk::exists(path)) {
        d.existing = std::move(path);
        return false;
      }
      if (use == disk::file_use::left) {
        fail_save(d, part + " 是中断的下载留下的未完成文件,没有程序在写入它;删除它后再试");
        return false;
      }
    }
  }
  // Whether libcurl undoes a content coding is set before the request: when
  // this answer wants the other way, the try is made again at once.
  const bool raw = name_keeps_coding(d.part.base_name, d.answer.content_encoding);
  if (raw != d.raw && d.recodes < kMaxRecodes) {
    ++d.recodes;
    d.raw = raw;
    d.recode = true;
    return false;
  }
  const bool decoded = !d.answer.content_encoding.empty() && !d.raw;
  // The offsets of a range are those of the encoded bytes: a file that came
  // encoded is asked for whole again.
  d.validator = d.answer.content_encoding.empty()
                    ? strong_validator(d.answer.etag, d.answer.last_modified)
                    : "";
  curl_off_t announced = -1;
  curl_easy_getinfo(d.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  d.length.reset();
  d.expect.reset();
  if (announced >= 0 && !decoded) d.length = d.expect = static_cast<uint64_t>(announced);
  d.have_before = 0;
  if (d.part.file != disk::no_file) {
    // A try before left bytes of this or another version: they go.
    std::string err;
    d.have = 0;
    if (!disk::truncate(d.part.file, &err)) {
      fail_save(d, "无法写入 " + d.part.part_path + ":" + err);
      return false;
    }
    d.body_begun = true;
    return true;
  }
  std::string reason;
  d.body_begun = create_part(d.part, &reason);
  if (!d.body_begun) fail_save(d, reason);
  return d.body_begun;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<save_state*>(user);
  size_t n = size * count;
  read_header_line(d->answer, std::string_view(data, n));
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<save_state*>(user);
  size_t n = size * count;
  if (!d->body_begun) {
    if (d->bad_status != 0 || d->save_failed || !d->mismatch.empty() || d->recode ||
        !d->existing.empty() || !begin_body(*d)) {
      return 0;  // ends the transfer
    }
  }
  // More than the answer announced is no part of the file: it is a broken
  // answer, whatever the bytes before it were.
  if (d->expect && d->have - d->have_before + n > *d->expect) {
    d->mismatch = kTooLong;
    return 0;
  }
  std::string err;
  if (!disk::write_all(d->part.file, data, n, &err)) {
    fail_save(*d, "无法写入 " + d->part.part_path + ":" + err);
    return 0;
  }
  d->have += n;
  if (n > 0) d->wrote = true;
  return n;
}

int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* d = static_cast<save_state*>(user);
  if (d->body_begun) {
    // The whole file's bytes, those of the tries before included.
    const uint64_t whole = total > 0 ? d->have_before + static_cast<uint64_t>(total) : 0;
    show_progress(d->progress, d->have_before + static_cast<uint64_t>(now), whole);
  }
  return 0;
}

// True when the OS error that libcurl kept says the connection was lost on
// the way rather than refused by the other end's software.
bool is_lost_connection(long os_error) {
  switch (os_error) {
#ifdef _WIN32
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAETIMEDOUT:
    case WSAENETDOWN:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
#else
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENETRESET:
    case ETIMEDOUT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
#endif
      return true;
    default:
      return false;
  }
}

// True when a TLS handshake failed because the connection under it was cut
// (reset, or closed with no TLS alert), which a later try may not meet;
// false when the TLS layer itself refused it (a certificate, an alert).
// libcurl before 8.8 keeps the OS error of an earlier failure on the handle:
// a handshake refused after a reset is then taken for a break, which costs
// only the waits.
bool is_cut_handshake(CURL* h, const char* error) {
  long os_error = 0;
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_error);
  if (is_lost_connection(os_error)) return true;
  // A handshake whose connection ended without a TLS reason, as older
  // libcurl words it ("SSL_ERROR_SYSCALL") and as newer libcurl passes on
  // OpenSSL's own reason ("unexpected eof while reading").
  return std::strstr(error, "SSL_ERROR_SYSCALL") != nullptr ||
         std::strstr(error, "unexpected eof while reading") != nullptr;
}

// True for the failures of a transfer that a later try may not meet: no
// connection, a connection lost or silent, an answer cut short.
bool is_passing_failure(CURL* h, CURLcode code, const char* error) {
  if (code == CURLE_SSL_CONNECT_ERROR) return is_cut_handshake(h, error);
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

}  // namespace

void set_up_try(save_state& d, const fetch_options& options) {
  set_common_options(d.h, options);
  curl_easy_setopt(d.h, CURLOPT_ACCEPT_ENCODING, "identity");
  curl_easy_setopt(d.h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
  // A file asked for over TLS never comes in clear: a redirect from an
  // https link to http fails as one to an unsupported scheme, before any
  // request.
  if (starts_with_ignoring_case(d.url, "https:")) {
    curl_easy_setopt(d.h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  curl_easy_setopt(d.h, CURLOPT_URL, d.url.c_str());
  curl_easy_setopt(d.h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(d.h, CURLOPT_HEADERDATA, &d);
  curl_easy_setopt(d.h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(d.h, CURLOPT_WRITEDATA, &d);
  curl_easy_setopt(d.h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(d.h, CURLOPT_XFERINFODATA, &d);
  curl_easy_setopt(d.h, CURLOPT_NOPROGRESS, 0L);
}

// One GET of the file, going on from the bytes in the ".part" file when the
// answer they came from can be named. A broken try leaves in *code or
// *status what its failure line would say, and in *wait a Retry-After that
// the server asked for.
try_end try_once(save_state& d, bool whole, CURLcode* code, long* status,
                 std::optional<int>* wait) {
  header_list& request = d.request;
  curl_slist_free_all(request.list);
  request.list = nullptr;
  d.ranged = !whole && !d.ranges_off && d.have > 0 && !d.validator.empty();
  if (d.ranged) {
    for (const auto& line : headers) request.list = curl_slist_append(request.list, line.c_str());
    const std::string if_range = "If-Range: " + d.validator;
    request.list = curl_slist_append(request.list, if_range.c_str());
    if (request.list == nullptr) d.ranged = false;  // out of memory: the whole file then
  }
  const std::string range = std::to_string(d.have) + "-";
  curl_easy_setopt(d.h, CURLOPT_RANGE, d.ranged ? range.c_str() : nullptr);
  if (d.ranged) curl_easy_setopt(d.h, CURLOPT_HTTPHEADER, request.list);
  curl_easy_setopt(d.h, CURLOPT_HTTP_CONTENT_DECODING, d.raw ? 0L : 1L);
  d.error[0] = '\0';
  curl_easy_setopt(d.h, CURLOPT_ERRORBUFFER, d.error);
  d.bad_status = 0;
  d.body_begun = false;
  d.wrote = false;
  d.recode = false;
  d.mismatch.clear();
  d.expect.reset();

  *code = curl_easy_perform(d.h);
  end_progress(d.progress);
  curl_easy_setopt(d.h, CURLOPT_ERRORBUFFER, nullptr);
  *status = d.bad_status;
  if (*status == 0 && *code == CURLE_OK) curl_easy_getinfo(d.h, CURLINFO_RESPONSE_CODE, status);
  // libcurl only reports the transfer that these ended.
  if (d.save_failed) return try_end::failed;
  if (!d.existing.empty()) {
    // The answer that named the file was a 200; its transfer was dropped.
    *code = CURLE_OK;
    *status = 200;
    return try_end::exists;
  }
  if (d.recode) return try_end::recode;
  if (!d.mismatch.empty()) return try_end::mismatch;
  if (*code != CURLE_OK && d.bad_status == 0) {
    return is_passing_failure(d.h, *code, d.error) ? try_end::broken : try_end::failed;
  }
  *code = CURLE_OK;
  if (*status == 416 && d.ranged) return try_end::again;
  if (*status == 200 || *status == 206) {
    // An empty body opens its file here.
    if (!d.body_begun && !begin_body(d)) {
      if (!d.existing.empty()) return try_end::exists;
      if (d.recode) return try_end::recode;
      return d.mismatch.empty() ? try_end::failed : try_end::mismatch;
    }
    // All that came, and still short of the length announced, or of the
    // last byte a 206 named (its total may be untold: "*").
    if ((d.length && d.have < *d.length) || (d.expect && d.have - d.have_before < *d.expect)) {
      *code = CURLE_PARTIAL_FILE;
      return try_end::broken;
    }
    std::string reason;
    if (finish_part(d.part, &reason)) return try_end::saved;
    fail_save(d, reason);
    return try_end::failed;
  }
  if (!is_passing_status(*status)) return try_end::failed;
  if (!d.answer.retry_after.empty()) {
    *wait = retry_after_seconds(d.answer.retry_after, std::time(nullptr));
  }
  return try_end::broken;
}

}  // namespace velmarra
