#include "base/number.h"
#include "base/percent.h"
#include "base/text.h"
#include "console/console.h"
#include "console/progress.h"
#include "pages/address.h"
#include "pages/download.h"
#include "saving/download.h"
#include "screens/book/book.h"
#include "screens/fetch_page.h"
#include "screens/shared.h"

namespace velmarra {

std::string download_dir;
reader_settings text_files;

void draw_download_list(const std::vector<download_entry>& entries) {
  write_line(rule_line);
  write_line(back_option);
  for (size_t i = 0; i < entries.size(); ++i) {
    write_line(entry_line(i, list_notation(entries[i].label)));
  }
  write_line(rule_line);
}

namespace {

constexpr std::string_view return_prompt = "按回车键返回";

// Saves the download at `link` into the download folder when one is set,
// otherwise hands it to the system's opener; either way only http and https
// links are followed.
void take_download(const std::string& link, const text_plan& plan) {
  if (!is_web_address(link)) {
    pause("不支持的下载链接");
    return;
  }
  if (!download_dir.empty()) {
    flush_output();  // the screen shows before the progress line
    progress_state progress;
    save_observer shown;
    shown.on_progress = [&](uint64_t now, uint64_t total) { show_progress(progress, now, total); };
    shown.on_wait = [&](int seconds, int k, int n) { show_waiting(progress, seconds, k, n); };
    shown.on_end = [&] { end_progress(progress); };
    const save_result r =
        save_download(screens_engine(), link, download_dir, {}, {}, if_taken::number, shown, plan);
    write_line(save_line(r));
    // A text file's EPUB, after the file's line.
    if (!r.text.epub_line.empty()) write_line(r.text.epub_line);
    if (!r.text.epub_failure.empty()) write_line(r.text.epub_failure);
    pause(return_prompt);
    return;
  }
  if (open_link(link) == open_result::failed) {
    write_line("无法打开下载链接,请复制到浏览器中打开:");
    write_line(link);
    pause(return_prompt);
  }
}

}  // namespace

void download_menu(const std::string& url, const book_details& book, const std::string& book_url) {
  write_line("正在加载下载页...");
  auto text = fetch_page(download_page_address(url));
  if (!text) return;
  const std::vector<download_entry> down_list = read_download(parse(*text));

  while (true) {
    std::string command = read_command([&] { draw_download_list(down_list); });
    if (command == "b") return;
    if (auto n = chosen_entry(command, down_list.size())) {
      const auto& link = down_list[*n].link;
      if (link) {
        take_download(*link, {text_files, book.title, book.description, book_url});
        return;
      }
    }
    invalid_pause();
  }
}

}  // namespace velmarra
