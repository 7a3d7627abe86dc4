/*
 * Lists the categories of the home document and opens the one whose number is typed, redrawing
 * after each command until the user quits.
 */
#include "base/number.h"
#include "console/console.h"
#include "pages/home.h"
#include "screens/lists/lists.h"
#include "screens/start/start.h"

namespace velmarra {

void main_menu() {
  const auto title_list = read_home_titles(html);
  const size_t shown = category_count(title_list);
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
    // The bound is `shown`, not the number of titles: with three titles, 0 and 1 open a category
    // and 2 ends in the pause.
    if (auto n = chosen_entry(command, shown)) {
      category_menu(*n);
      continue;
    }
    invalid_pause();
  }
}

}  // namespace velmarra
