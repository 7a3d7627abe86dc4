// Saving a download into a folder: the file at a link, fetched as pages are
// (same header, redirects, limits, TLS and proxy settings) but with no size
// limit and no content coding but identity asked, streamed to disk. A
// response encoded anyway is undone unless the name keeps its coding
// (".gz"/".tgz" for gzip, ".br", ".zst"). An https link is never followed
// to plain http. The saver returns its outcome and leaves the telling to
// its caller, which sees the progress and the waits through a
// save_observer. Its parts: one save as its tries (save.h), the file on
// disk (part_file.h), the response's header values (response.h), the waits
// (retry.h).
#ifndef VELMARRA_SAVING_DOWNLOAD_H_
#define VELMARRA_SAVING_DOWNLOAD_H_

#include <cstdint>
#include <functional>
#include <string>

#include "saving/retry.h"
#include "saving/save.h"
#include "site/fetch.h"

namespace velmarra {

// What the caller of save_download is told while the save runs. Each
// callback may be left empty.
struct save_observer {
  // The bytes of the file so far, those of the tries before included, and
  // its whole length (0 when unknown); now and then while a try's body
  // comes.
  std::function<void(uint64_t received, uint64_t total)> on_progress;
  // A try broke: the save waits `seconds` before its further try `attempt`
  // of at most `attempts` in a row that bring no byte.
  std::function<void(int seconds, int attempt, int attempts)> on_wait;
  // A try's transfer, or a wait, has ended: what was drawn for it may go.
  std::function<void()> on_end;
};

// GETs `url` (an absolute http or https address) on `engine` and saves a
// 200 response's body into `folder` under the name download_file_name
// gives, never replacing a file: a taken name is numbered ("name (1).ext",
// ...), or with if_taken::skip the transfer is dropped before a byte is
// written. The body goes to "{name}.part", which is flushed and renamed
// when complete and removed on any failure or a keyboard interrupt. Writes
// nothing: the observer sees the progress and the waits, the result tells
// the outcome. A failed write's reason says in Chinese what could not be
// done to which file ("无法创建 {path}", "无法写入 {path}", "无法重命名
// {from} 为 {to}", each followed by ":" and the system's message, or that
// no free name was left).
//
// A transfer that breaks (no connection, a connection lost, silent for the
// stall limit or cut short of the announced length, or a status that
// is_passing_status names) is tried again after each of plan.delays_s in
// turn, or after the response's Retry-After when that is at most
// plan.max_retry_after_s; a longer one ends the save with the status line.
// A try that wrote a byte (to the file or to a fresh start of it) starts the
// waits afresh, so the save ends after plan.delays_s.size() further tries
// none of which brought a byte, or when its plan.max_tries-th try in all
// breaks. Before each wait the observer's on_wait is told the seconds, the
// further try's count since the last one with bytes, and their most.
// The name comes from the first response and holds for every try. A try
// after bytes were saved asks for the rest with "Range" and "If-Range" (the
// strong ETag, else the Last-Modified of the response those bytes came
// from; without either, or when those bytes came encoded, the whole file
// again). A 206 from the byte asked, of the version asked, is appended; a
// 200 starts the file afresh; a 416 starts the file afresh once. A response
// with other bytes than asked (another part or version) or more than it
// announced starts the file afresh once, with no range asked for again;
// when that start fails the same way, the line says so
// ("请求出错,错误信息:服务器发来的..."). A TLS handshake cut by the network is
// a break. The saved file is always one response's bytes, whole.
save_result save_download(transfer_engine& engine, const std::string& url,
                          const std::string& folder, const fetch_options& options = {},
                          const retry_plan& plan = {}, if_taken taken = if_taken::number,
                          const save_observer& observer = {}, const text_plan& text = {});

// The line that tells `result`: "已保存: {path}" (for a text file with the
// conversion's words, or the line of one kept as sent), "已存在: {path}", or
// its failure line. A text file's EPUB has a line of its own after it
// (result.text.epub_line), or its failure (result.text.epub_failure).
std::string save_line(const save_result& result);

}  // namespace velmarra

#endif  // VELMARRA_SAVING_DOWNLOAD_H_
