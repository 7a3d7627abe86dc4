/*
 * Shows the start menu and fills the shared home document. "0" runs load_page, which parses into
 * `html` only after a successful fetch, so a failure keeps the former document.
 */
#include "console/console.h"
#include "pages/address.h"
#include "screens/fetch_page.h"
#include "screens/lists/lists.h"
#include "screens/start/start.h"

namespace velmarra {

document html;

bool load_page() {
  write_line(loading_line);
  auto text = fetch_page(home_address());
  if (!text) return false;
  html = parse(*text);
  write_line(loaded_line);
  return true;
}

bool loading_menu() {
  while (true) {
    std::string command = read_command([] {
      write_line(" Velmarra小说下载器 v" VELMARRA_VERSION);
      write_line(rule_line);
      write_line("[ q ] 退出");
      write_line("[ s ] 搜索");
      write_line("[ 0 ] 获取线上页面");
      write_line(rule_line);
    });
    if (command == "q") {
      pause("拜拜~ (:3[▓▓▓] (按任意键退出)");
      return false;
    }
    if (command == "s") {
      search_book();
      continue;
    }
    if (command == "0") {
      // The result is dropped on purpose of the contract in start.h: true means that the fetch was
      // tried, not that it succeeded.
      load_page();
      return true;
    }
    invalid_pause();
  }
}

}  // namespace velmarra
