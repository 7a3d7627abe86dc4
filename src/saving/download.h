// Saving a download into a folder: the file at a link, fetched as pages are
// (same header, redirects, limits, TLS and proxy settings) but with no size
// limit and no content coding asked, streamed to disk. An https link is
// never followed to plain http.
#ifndef VELMARRA_SAVING_DOWNLOAD_H_
#define VELMARRA_SAVING_DOWNLOAD_H_

#include <string>

#include "site/fetch.h"

namespace velmarra {

// GETs `url` (an absolute http or https address) and saves a 200 answer's
// body into `folder` under the name download_file_name gives, never
// replacing a file ("name (1).ext", ...). The body goes to "{name}.part",
// which is flushed and renamed when complete and removed on any failure or
// a keyboard interrupt. Shows a progress line on a terminal, then writes one
// of "已保存: {path}", "请求出错,错误代码:{status}", "请求出错,错误信息:{reason}"
// or "保存失败:{reason}", where the reason says in Chinese what could not be
// done to which file ("无法创建 {path}", "无法写入 {path}", "无法重命名 {from}
// 为 {to}", each followed by ":" and the system's message, or that no free
// name was left). Returns the saved file's path, or "" on failure.
std::string save_download(const std::string& url, const std::string& folder,
                          const fetch_options& options = {});

}  // namespace velmarra

#endif  // VELMARRA_SAVING_DOWNLOAD_H_
