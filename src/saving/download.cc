#include "saving/download.h"

#include <curl/curl.h>

#include <string_view>

#include "base/file_on_end.h"
#include "base/text.h"
#include "console/console.h"
#include "saving/disk.h"
#include "saving/file_name.h"
#include "saving/progress.h"
#include "site/handle.h"

namespace velmarra {

namespace {

// Names tried before a save gives up on finding a free one.
constexpr int kMaxNumberedNames = 10000;

struct download {
  CURL* h = nullptr;
  std::string url;
  std::string folder;
  std::string disposition;  // Content-Disposition of the latest answer
  std::string base_name;    // the name before numbering
  int number = 0;           // of the name tried last: 0 for the plain name
  std::string final_path;
  std::string part_path;
  disk::file file = disk::no_file;
  long bad_status = 0;  // a status other than 200, once the body begins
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
      fail_save(d, "无法创建 " + part_path + ":" + err);
      return false;
    }
  }
  fail_save(d, no_free_name(d));
  return false;
}

// The first bytes of the final answer: check its status and open the file.
bool begin_body(download& d) {
  long status = 0;
  curl_easy_getinfo(d.h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    d.bad_status = status;
    return false;
  }
  char* final_url = nullptr;
  curl_easy_getinfo(d.h, CURLINFO_EFFECTIVE_URL, &final_url);
  d.base_name = download_file_name(d.disposition, final_url != nullptr ? final_url : d.url);
  return create_part(d);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<download*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    d->disposition.clear();  // a new answer, after a redirect
  } else if (starts_with_ignoring_case(line, "content-disposition:")) {
    line.remove_prefix(std::string_view("content-disposition:").size());
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    d->disposition = std::string(line);
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<download*>(user);
  size_t n = size * count;
  if (d->file == disk::no_file) {
    if (d->bad_status != 0 || d->save_failed || !begin_body(*d)) return 0;  // ends the transfer
  }
  std::string err;
  if (!disk::write_all(d->file, data, n, &err)) {
    fail_save(*d, "无法写入 " + d->part_path + ":" + err);
    return 0;
  }
  return n;
}

int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* d = static_cast<download*>(user);
  if (d->file != disk::no_file) {
    show_progress(d->progress, static_cast<uint64_t>(now), static_cast<uint64_t>(total));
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

}  // namespace

std::string save_download(const std::string& url, const std::string& folder,
                          const fetch_options& options) {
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
  // The same connections and options as the pages, but the file comes as it
  // is stored (no content coding asked) and whatever its size.
  set_common_options(d.h, options);
  curl_easy_setopt(d.h, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(d.h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
  // A file asked for over TLS never comes in clear: a redirect from an https
  // link to http fails as one to an unsupported scheme, before any request.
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

  CURLcode code = curl_easy_perform(d.h);
  end_progress(d.progress);
  long status = d.bad_status;
  if (status == 0 && code == CURLE_OK) curl_easy_getinfo(d.h, CURLINFO_RESPONSE_CODE, &status);
  bool saved = false;
  if (d.save_failed) {
    // The write failed first; libcurl only reports the aborted transfer.
  } else if (code != CURLE_OK && d.bad_status == 0) {
    discard(d);
    report_failure(code);
    return "";
  } else if (status != 200) {
    discard(d);
    write_line("请求出错,错误代码:" + std::to_string(status));
    return "";
  } else if (d.file != disk::no_file || begin_body(d)) {
    saved = finish(d);  // an empty body opens its file only here
  }
  if (!saved) {
    discard(d);
    write_line("保存失败:" + d.save_error);
    return "";
  }
  write_line("已保存: " + d.final_path);
  return d.final_path;
}

}  // namespace velmarra
