#include "saving/download.h"

#include <curl/curl.h>
#ifdef _WIN32
#include <winsock2.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "base/file_on_end.h"
#include "base/text.h"
#include "console/console.h"
#include "saving/disk.h"
#include "saving/file_name.h"
#include "saving/progress.h"
#include "saving/retry.h"
#include "site/handle.h"

namespace velmarra {

namespace {

// Names tried before a save gives up on finding a free one.
constexpr int kMaxNumberedNames = 10000;

// A request header list of the program's own header and one more line.
struct header_list {
  header_list() = default;
  header_list(const header_list&) = delete;
  header_list& operator=(const header_list&) = delete;
  ~header_list() { curl_slist_free_all(list); }
  curl_slist* list = nullptr;
};

struct download {
  CURL* h = nullptr;
  std::string url;
  std::string folder;
  // Headers of the latest answer.
  std::string disposition;  // Content-Disposition
  std::string etag;
  std::string last_modified;
  std::string content_range;
  std::string content_encoding;  // lower case, "" for none or identity
  std::string retry_after;
  std::string base_name;  // the name before numbering
  int number = 0;         // of the name tried last: 0 for the plain name
  std::string final_path;
  std::string part_path;
  disk::file file = disk::no_file;
  long bad_status = 0;  // a status other than 200, once the body begins
  // Across the tries: the bytes in the ".part" file, the validator of the
  // answer they came from (its strong ETag or its Last-Modified, empty for
  // neither), and the file's length when an answer told it.
  uint64_t have = 0;
  std::string validator;
  std::optional<uint64_t> length;
  // Content decoding is off: an encoded answer is saved as it came. Set
  // when the name asks for the bytes as sent, by at most kMaxRecodes
  // switches a save.
  bool raw = false;
  int recodes = 0;
  // A broken answer was met and the file started over once; ranges are
  // asked no more in this save, since the server cannot be trusted with them.
  bool ranges_off = false;
  // Of the current try.
  bool ranged = false;             // it asked for the bytes from `have` on
  bool body_begun = false;         // its answer's body goes to the file
  bool recode = false;             // its answer needs the other way of decoding
  std::string mismatch;            // why its answer is not the bytes asked, "" if it is
  std::optional<uint64_t> expect;  // the bytes its answer must bring, when known
  uint64_t have_before = 0;        // bytes in the file when its body began
  bool wrote = false;              // it wrote a byte to the file
  header_list request;             // its header, when it asks for a range
  char error[CURL_ERROR_SIZE] = "";
  bool save_failed = false;
  std::string save_error;
  progress_state progress;
};

void fail_save(download& d, const std::string& reason) {
  d.save_failed = true;
  d.save_error = reason;
}

// The reason when every name up to the last numbered one is taken.
std::string no_free_name(const download& d) {
  return "没有可用的文件名:" + disk::join_path(d.folder, d.base_name) + " 和它的 " +
         std::to_string(kMaxNumberedNames - 1) + " 个编号名称都已存在";
}

// Picks the first free name from d.number on and creates its ".part" file.
bool create_part(download& d) {
  for (; d.number < kMaxNumberedNames; ++d.number) {
    std::string name = d.number == 0 ? d.base_name : numbered_file_name(d.base_name, d.number);
    std::string final_path = disk::join_path(d.folder, name);
    std::string part_path = final_path + ".part";
    if (disk::exists(final_path)) continue;
    bool taken = false;
    std::string err;
    d.file = disk::create_new(part_path, &taken, &err);
    if (d.file != disk::no_file) {
      d.final_path = std::move(final_path);
      d.part_path = std::move(part_path);
      remove_on_interrupt(d.part_path);
      return true;
    }
    if (!taken) {
      std::string reason = "无法创建 ";
      reason += part_path;
      reason += ":";
      reason += err;
      fail_save(d, reason);
      return false;
    }
  }
  fail_save(d, no_free_name(d));
  return false;
}

// The first and last byte of a "bytes FIRST-LAST/LENGTH" Content-Range, and
// the length when it is given; false for anything else.
bool parse_content_range(std::string_view value, uint64_t* first, uint64_t* last,
                         std::optional<uint64_t>* length) {
  auto number = [&value](uint64_t* out) {
    size_t digits = 0;
    uint64_t n = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
      if (n > (UINT64_MAX - 9) / 10) return false;
      n = n * 10 + static_cast<uint64_t>(value[digits] - '0');
      ++digits;
    }
    value.remove_prefix(digits);
    *out = n;
    return digits > 0;
  };
  if (!starts_with_ignoring_case(value, "bytes ")) return false;
  value.remove_prefix(6);
  if (!number(first) || !value.starts_with('-')) return false;
  value.remove_prefix(1);
  if (!number(last) || *last < *first || !value.starts_with('/')) return false;
  value.remove_prefix(1);
  if (value == "*") {
    length->reset();
    return true;
  }
  uint64_t total = 0;
  if (!number(&total) || !value.empty() || total <= *last) return false;
  *length = total;
  return true;
}

// The validator that a later try sends in If-Range: the answer's ETag when
// it is strong, else its Last-Modified; a value that is not plain printable
// ASCII is not sent back.
std::string validator_of(const download& d) {
  auto printable = [](const std::string& v) {
    for (char c : v) {
      if (c < 0x20 || c > 0x7e) return false;
    }
    return !v.empty();
  };
  if (printable(d.etag) && !d.etag.starts_with("W/")) return d.etag;
  if (printable(d.last_modified)) return d.last_modified;
  return "";
}

// Switches of the decoding a save may make, so that a server whose coding
// changes from answer to answer cannot keep it asking.
constexpr int kMaxRecodes = 2;

// The reasons of the answers that are not the bytes asked.
const char* const kWrongPart = "服务器发来的不是所请求的文件片段";
const char* const kTooLong = "服务器发来的数据多于它声明的长度";

// True when the saved name says the file itself is stored in `coding` (a
// single content coding): such bytes are kept as sent, as browsers do,
// rather than unpacked into a file whose name promises a compressed one.
bool name_keeps_coding(std::string_view name, std::string_view coding) {
  auto ends_with = [name](std::string_view ext) {
    return name.size() > ext.size() &&
           starts_with_ignoring_case(name.substr(name.size() - ext.size()), ext);
  };
  if (coding == "gzip" || coding == "x-gzip") return ends_with(".gz") || ends_with(".tgz");
  if (coding == "br") return ends_with(".br");
  if (coding == "zstd") return ends_with(".zst");
  return false;
}

// The first bytes of the final answer: check its status and open the file.
// A 200 starts the file afresh, a 206 for the bytes asked goes on with it.
bool begin_body(download& d) {
  long status = 0;
  curl_easy_getinfo(d.h, CURLINFO_RESPONSE_CODE, &status);
  if (status == 206) {
    uint64_t first = 0;
    uint64_t last = 0;
    std::optional<uint64_t> length;
    // Bytes from another place, or of another version than those saved (a
    // server that ignored If-Range names the version it sent; one that names
    // none is taken at its word), or in a coding whose offsets are not those
    // of the saved bytes, would make a file of two: the whole file instead.
    const std::string named = validator_of(d);
    if (!d.ranged || !parse_content_range(d.content_range, &first, &last, &length) ||
        first != d.have || (length && d.length && *length != *d.length) ||
        (!named.empty() && named != d.validator) || !d.content_encoding.empty()) {
      d.mismatch = kWrongPart;
      return false;
    }
    if (length) d.length = length;
    d.expect = last - first + 1;
    d.have_before = d.have;
    d.body_begun = true;
    return true;
  }
  if (status != 200) {
    d.bad_status = status;
    return false;
  }
  // The name comes from the first answer and holds for every later try.
  if (d.base_name.empty()) {
    char* final_url = nullptr;
    curl_easy_getinfo(d.h, CURLINFO_EFFECTIVE_URL, &final_url);
    d.base_name = download_file_name(d.disposition, final_url != nullptr ? final_url : d.url);
  }
  // Whether libcurl undoes a content coding is set before the request: when
  // this answer wants the other way, the try is made again at once.
  const bool raw = name_keeps_coding(d.base_name, d.content_encoding);
  if (raw != d.raw && d.recodes < kMaxRecodes) {
    ++d.recodes;
    d.raw = raw;
    d.recode = true;
    return false;
  }
  const bool decoded = !d.content_encoding.empty() && !d.raw;
  // The offsets of a range are those of the encoded bytes: a file that came
  // encoded is asked for whole again.
  d.validator = d.content_encoding.empty() ? validator_of(d) : "";
  curl_off_t announced = -1;
  curl_easy_getinfo(d.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  d.length.reset();
  d.expect.reset();
  if (announced >= 0 && !decoded) d.length = d.expect = static_cast<uint64_t>(announced);
  d.have_before = 0;
  if (d.file != disk::no_file) {
    // A try before left bytes of this or another version: they go.
    std::string err;
    d.have = 0;
    if (!disk::truncate(d.file, &err)) {
      fail_save(d, "无法写入 " + d.part_path + ":" + err);
      return false;
    }
    d.body_begun = true;
    return true;
  }
  d.body_begun = create_part(d);
  return d.body_begun;
}

// The value of header `name` (lower case, with its ":") in `line`, without
// the blanks around it; std::nullopt when the line is another header.
std::optional<std::string> header_value(std::string_view line, std::string_view name) {
  if (!starts_with_ignoring_case(line, name)) return std::nullopt;
  line.remove_prefix(name.size());
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' ||
                           line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return std::string(line);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<download*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new answer, after a redirect or a try before.
    d->disposition.clear();
    d->etag.clear();
    d->last_modified.clear();
    d->content_range.clear();
    d->content_encoding.clear();
    d->retry_after.clear();
  } else if (starts_with_ignoring_case(line, "content-disposition:")) {
    line.remove_prefix(std::string_view("content-disposition:").size());
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    d->disposition = std::string(line);
  } else if (auto v = header_value(line, "etag:")) {
    d->etag = std::move(*v);
  } else if (auto v = header_value(line, "last-modified:")) {
    d->last_modified = std::move(*v);
  } else if (auto v = header_value(line, "content-range:")) {
    d->content_range = std::move(*v);
  } else if (auto v = header_value(line, "retry-after:")) {
    d->retry_after = std::move(*v);
  } else if (auto v = header_value(line, "content-encoding:")) {
    for (char& c : *v) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    d->content_encoding = *v == "identity" ? "" : std::move(*v);
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<download*>(user);
  size_t n = size * count;
  if (!d->body_begun) {
    if (d->bad_status != 0 || d->save_failed || !d->mismatch.empty() || d->recode ||
        !begin_body(*d)) {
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
  if (!disk::write_all(d->file, data, n, &err)) {
    fail_save(*d, "无法写入 " + d->part_path + ":" + err);
    return 0;
  }
  d->have += n;
  if (n > 0) d->wrote = true;
  return n;
}

int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* d = static_cast<download*>(user);
  if (d->body_begun) {
    // The whole file's bytes, those of the tries before included.
    const uint64_t whole = total > 0 ? d->have_before + static_cast<uint64_t>(total) : 0;
    show_progress(d->progress, d->have_before + static_cast<uint64_t>(now), whole);
  }
  return 0;
}

// Removes what a failed save left.
void discard(download& d) {
  if (d.file != disk::no_file) {
    disk::close(d.file);
    d.file = disk::no_file;
  }
  if (!d.part_path.empty()) disk::remove(d.part_path);
  keep_on_interrupt();
}

// Flushes the complete file and gives it its name, numbering on when the
// name was taken meanwhile.
bool finish(download& d) {
  std::string err;
  bool closed = disk::flush_and_close(d.file, &err);
  d.file = disk::no_file;
  if (!closed) {
    fail_save(d, "无法写入 " + d.part_path + ":" + err);
    return false;
  }
  while (true) {
    bool taken = false;
    if (!disk::exists(d.final_path) && disk::rename_new(d.part_path, d.final_path, &taken, &err)) {
      keep_on_interrupt();
      return true;
    }
    if (!taken && !disk::exists(d.final_path)) {
      fail_save(d, "无法重命名 " + d.part_path + " 为 " + d.final_path + ":" + err);
      return false;
    }
    if (++d.number >= kMaxNumberedNames) {
      fail_save(d, no_free_name(d));
      return false;
    }
    d.final_path = disk::join_path(d.folder, numbered_file_name(d.base_name, d.number));
  }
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

// What one try came to: "again" when the server has no such part of the
// file (any more), "mismatch" when its answer was not the bytes asked,
// "recode" when the answer needs the other way of decoding.
enum class try_end { saved, failed, broken, again, mismatch, recode };

// One GET of the file, going on from the bytes in the ".part" file when the
// answer they came from can be named. A broken try leaves in *code or
// *status what its failure line would say, and in *wait a Retry-After that
// the server asked for.
try_end try_once(download& d, bool whole, CURLcode* code, long* status, std::optional<int>* wait) {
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
      if (d.recode) return try_end::recode;
      return d.mismatch.empty() ? try_end::failed : try_end::mismatch;
    }
    if (d.length && d.have < *d.length) {
      // All that came, and still short of the length announced.
      *code = CURLE_PARTIAL_FILE;
      return try_end::broken;
    }
    return finish(d) ? try_end::saved : try_end::failed;
  }
  if (!is_passing_status(*status)) return try_end::failed;
  if (!d.retry_after.empty()) *wait = retry_after_seconds(d.retry_after, std::time(nullptr));
  return try_end::broken;
}

}  // namespace

std::string save_download(const std::string& url, const std::string& folder,
                          const fetch_options& options, const retry_plan& plan) {
  flush_output();
  if (!check_web_address(url)) return "";
  download d;
  d.h = kept_handle();
  if (d.h == nullptr) {
    report_failure(CURLE_FAILED_INIT);
    return "";
  }
  d.url = url;
  d.folder = folder;
  const int max_in_a_row = static_cast<int>(plan.delays_s.size());
  int tries = 0;
  int in_a_row = 0;  // further tries since the last one that wrote a byte
  bool started_over = false;
  bool whole = false;
  CURLcode code = CURLE_OK;
  long status = 0;
  try_end end = try_end::failed;
  while (true) {
    // The same connections and options as the pages, but the file comes as
    // it is stored (no content coding but identity asked; one sent anyway is
    // undone unless the name keeps it) and whatever its size. Set anew
    // for every try: this puts the program's own header list back in place
    // of the last try's ranged one before try_once frees that.
    set_common_options(d.h, options);
    curl_easy_setopt(d.h, CURLOPT_ACCEPT_ENCODING, "identity");
    curl_easy_setopt(d.h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
    // A file asked for over TLS never comes in clear: a redirect from an
    // https link to http fails as one to an unsupported scheme, before any
    // request.
    if (starts_with_ignoring_case(url, "https:")) {
      curl_easy_setopt(d.h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    curl_easy_setopt(d.h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(d.h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(d.h, CURLOPT_HEADERDATA, &d);
    curl_easy_setopt(d.h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(d.h, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(d.h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(d.h, CURLOPT_XFERINFODATA, &d);
    curl_easy_setopt(d.h, CURLOPT_NOPROGRESS, 0L);

    std::optional<int> asked;
    end = try_once(d, whole, &code, &status, &asked);
    ++tries;
    if (end == try_end::recode) continue;  // bounded by kMaxRecodes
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
  if (end == try_end::saved) {
    write_line("已保存: " + d.final_path);
    return d.final_path;
  }
  discard(d);
  if (d.save_failed) {
    write_line("保存失败:" + d.save_error);
  } else if (end == try_end::mismatch) {
    write_line("请求出错,错误信息:" + d.mismatch);
  } else if (code != CURLE_OK) {
    report_failure(code);
  } else {
    write_line("请求出错,错误代码:" + std::to_string(status));
  }
  return "";
}

}  // namespace velmarra
