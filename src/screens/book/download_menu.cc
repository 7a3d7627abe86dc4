#include "console/console.h"
#include "console/text.h"
#include "screens/book/book.h"
#include "settings.h"
#include "site/document.h"
#include "site/download.h"
#include "site/fetch.h"

namespace velmarra {

download_lists download_list(const document& page) {
  download_lists lists;
  lists.down_list = query_elements(
      page, R"(.//div[@class="panel"]/div[@class="panel-body"]/span[@class="downfile"])");
  lists.labels.reserve(lists.down_list.size());
  for (const element entry : lists.down_list) {
    lists.labels.push_back(list_notation(query_texts(entry, ".//a/text()")));
  }
  return lists;
}

void draw_download_list(const download_lists& lists) {
  write_line(rule_line);
  write_line(back_option);
  for (size_t i = 0; i < lists.labels.size(); ++i) write_line(entry_line(i, lists.labels[i]));
  write_line(rule_line);
}

namespace {

constexpr std::string_view return_prompt = "按回车键返回";

// Saves the download at `link` into the download folder when one is set,
// otherwise hands it to the system's opener; either way only http and https
// links are followed.
void take_download(const std::string& link) {
  if (!is_web_address(link)) {
    pause("不支持的下载链接");
    return;
  }
  if (!settings.download_dir.empty()) {
    save_download(link, settings.download_dir);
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

void download_menu(const std::string& url) {
  write_line("正在加载下载页...");
  const std::string down_url = url.starts_with("/download") ? base_url + url : url;
  auto text = fetch_page(down_url);
  if (!text) return;
  const document page = parse(*text);
  const download_lists lists = download_list(page);
  const auto& down_list = lists.down_list;

  while (true) {
    std::string command = read_command([&] { draw_download_list(lists); });
    if (command == "b") return;
    int64_t n = be_int(command);
    if (n >= 0 && static_cast<uint64_t>(n) < down_list.size()) {
      auto link = first_text(down_list[static_cast<size_t>(n)], ".//a/@href");
      if (link) {
        take_download(*link);
        return;
      }
    }
    invalid_pause();
  }
}

}  // namespace velmarra
