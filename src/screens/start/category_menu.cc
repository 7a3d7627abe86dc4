#include "base/number.h"
#include "console/console.h"
#include "pages/address.h"
#include "screens/book/book.h"
#include "screens/lists/lists.h"
#include "screens/start/start.h"

namespace velmarra {

namespace {

// Opens the longer list that a category's more link stands for; a link of
// no known kind opens nothing.
void open_more(const std::string& link) {
  switch (more_link_kind(link)) {
    case more_kind::latest:
      new_menu(link);
      break;
    case more_kind::sort:
      more_menu(link);
      break;
    case more_kind::rank:
      rank_menu(link);
      break;
    case more_kind::none:
      break;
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
  const std::vector<book_entry> item_list = box_books(box);
  const auto& more_url_list = box.more_links;
  while (true) {
    std::string command = read_command([&] { draw_category(box); });
    if (command == "b") return;
    if (command == "m" && !more_url_list.empty()) {
      open_more(more_url_list.front());
      continue;
    }
    // An entry past the last link has none and cannot be opened.
    if (auto n = chosen_entry(command, item_list.size()); n && item_list[*n].link) {
      detail_menu(*item_list[*n].link);
      continue;
    }
    invalid_pause();
  }
}

}  // namespace velmarra
