#include "base/number.h"
#include "console/console.h"
#include "pages/home.h"
#include "screens/lists/lists.h"
#include "screens/start/start.h"

namespace velmarra {

void main_menu() {
  const auto title_list = read_home_titles(html);
  // The last title has no category of its own and is never shown.
  const size_t shown = title_list.empty() ? 0 : title_list.size() - 1;
  while (true) {
    std::string command = read_command([&] {
      write_line(rule_line);
      write_line("[ q ] 退出");
      write_line("[ s ] 搜索");
      for (size_t i = 0; i < shown; ++i) write_line(entry_line(i, title_list[i]));
      write_line(rule_line);
    });
    if (command == "q") {
      write_line("再见~");
      return;
    }
    if (command == "s") {
      search_book();
      continue;
    }
    int64_t n = be_int(command);
    if (n >= 0 && static_cast<uint64_t>(n) < shown) {
      category_menu(static_cast<size_t>(n));
      continue;
    }
    invalid_pause();
  }
}

}  // namespace velmarra
