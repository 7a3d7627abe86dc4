// Saving a download into a folder: the file at a link, fetched as pages are
// (same header, redirects, limits, TLS and proxy settings) but with no size
// limit and no content coding but identity asked, streamed to disk. An
// answer encoded anyway is undone unless the name keeps its coding
// (".gz"/".tgz" for gzip, ".br", ".zst"). An https link is
// never followed to plain http. The saver returns its outcome and leaves
// the telling to its caller. Its parts: one try (transfer.h), the file
// on disk (part_file.h), the answer's header (answer.h), the waits
// (retry.h).
#ifndef VELMARRA_SAVING_DOWNLOAD_H_
#define VELMARRA_SAVING_DOWNLOAD_H_

#include <string>

#include "saving/retry.h"
#include "site/fetch.h"

namespace velmarra {

// What a save came to.
enum class save_outcome {
  saved,   // the file is in the folder, at `path`
  exists,  // skipped: a file was at `path` already under the chosen name
  failed,  // nothing saved, nothing left behind; `failure` says why
};

struct save_result {
  save_outcome outcome = save_outcome::failed;
  std::string path;
  // The line that tells a failure: "请求出错,错误代码:{status}",
  // "请求出错,错误信息:{reason}" or "保存失败:{reason}"; empty otherwise.
  std::string failure;
  // The last try's HTTP status, 0 when no answer came; and libcurl's
  // result of its transfer (a CURLcode), 0 when there was no transfer
  // failure.
  long http_status = 0;
  int transfer_code = 0;
};

// What a save does when the name chosen for the file is taken in the folder.
enum class if_taken {
  number,  // save under the next free "name (n).ext"
  skip,    // save nothing: the outcome is `exists`, with the file's path
};

// GETs `url` (an absolute http or https address) and saves a 200 answer's
// body into `folder` under the name download_file_name gives, never
// replacing a file: a taken name is numbered ("name (1).ext", ...), or with
// if_taken::skip the transfer is dropped before a byte is written. The body
// goes to "{name}.part", which is flushed and renamed when complete and
// removed on any failure or a keyboard interrupt. Shows a progress line on
// a terminal, and writes nothing else: the result tells the outcome. A
// failed write's reason says in Chinese what could not be done to which
// file ("无法创建 {path}", "无法写入 {path}", "无法重命名 {from} 为 {to}",
// each followed by ":" and the system's message, or that no free name was
// left).
//
// A transfer that breaks (no connection, a connection lost, silent for the
// stall limit or cut short of the announced length, or a status that
// is_passing_status names) is tried again after each of plan.delays_s in
// turn, or after the answer's Retry-After when that is at most
// plan.max_retry_after_s; a longer one ends the save with the status line.
// A try that wrote a byte (to the file or to a fresh start of it) starts the
// waits afresh, so the save ends after plan.delays_s.size() further tries
// none of which brought a byte, or when its plan.max_tries-th try in all
// breaks. A terminal meanwhile shows "连接中断,{n}秒后重试({k}/{max})", k
// counting the further tries since the last one with bytes.
// The name comes from the first answer and holds for every try. A try after
// bytes were saved asks for the rest with "Range" and "If-Range" (the strong
// ETag, else the Last-Modified of the answer those bytes came from; without
// either, or when those bytes came encoded, the whole file again). A 206
// from the byte asked, of the version asked, is appended; a 200 starts the
// file afresh; a 416 starts the file afresh once. An answer with other bytes
// than asked (another part or version) or more than it announced starts the
// file afresh once, with no range asked for again; when that start fails
// the same way, the line says so ("请求出错,错误信息:服务器发来的..."). A
// TLS handshake cut by the network is a break. The saved file is always one
// answer's bytes, whole.
save_result save_download(const std::string& url, const std::string& folder,
                          const fetch_options& options = {}, const retry_plan& plan = {},
                          if_taken taken = if_taken::number);

// The line that tells `result`: "已保存: {path}", "已存在: {path}", or its
// failure line.
std::string save_line(const save_result& result);

}  // namespace velmarra

#endif  // VELMARRA_SAVING_DOWNLOAD_H_
