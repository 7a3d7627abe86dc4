#include "base/number.h"
#include "console/console.h"
#include "screens/book/book.h"
#include "screens/lists/lists.h"
#include "screens/start/start.h"

namespace velmarra {

namespace {

// Opens the longer list that a category's more link stands for; a link of
// no known kind opens nothing.
void open_more(const std::string& link) {
  if (link == "map.html") {
    new_menu(link);
  } else if (link.find("/sort/") != std::string::npos) {
    more_menu(link);
  } else if (link.find("/rank.html") != std::string::npos) {
    rank_menu(link);
  }
}

}  // namespace

void draw_category(const category_box& box) {
  write_line(rule_line);
  write_line(back_option);
  if (!box.more_links.empty()) write_line("[ m ] 更多");
  for (size_t i = 0; i < box.item_texts.size(); ++i) write_line(entry_line(i, box.item_texts[i]));
  write_line(rule_line);
}

void category_menu(size_t index) {
  const category_box box = read_category_box(html, index);
  const auto& item_list = box.item_texts;
  const auto& item_url_list = box.item_links;
  const auto& more_url_list = box.more_links;
  while (true) {
    std::string command = read_command([&] { draw_category(box); });
    if (command == "b") return;
    if (command == "m" && !more_url_list.empty()) {
      open_more(more_url_list.front());
      continue;
    }
    // Texts and links pair by position; an entry past the last link cannot
    // be opened.
    int64_t n = be_int(command);
    if (n >= 0 && static_cast<uint64_t>(n) < item_list.size() &&
        static_cast<uint64_t>(n) < item_url_list.size()) {
      detail_menu(item_url_list[static_cast<size_t>(n)]);
      continue;
    }
    invalid_pause();
  }
}

}  // namespace velmarra
