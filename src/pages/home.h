// The home page: the category titles of the home menu and, per category, the
// box that the category menu lists.
#ifndef VELMARRA_PAGES_HOME_H_
#define VELMARRA_PAGES_HOME_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/entry.h"
#include "site/document.h"

namespace velmarra {

namespace home_selectors {
inline constexpr std::string_view titles =
    R"(.//div[@class="wrap"]//div[@class="title"]/strong/text())";
inline constexpr std::string_view boxes = R"(.//div[@class="wrap"]/div[contains(@class,"mlist")])";
// Within a box:
inline constexpr std::string_view item_texts = R"(.//div[@class="box"]/ul/li/a//text())";
inline constexpr std::string_view item_links = R"(.//div[@class="box"]/ul/li/a/@href)";
inline constexpr std::string_view more_links = R"(.//div[@class="title"]/a/@href)";
// The items of a box one by one, and within an item its texts and its link:
// item_texts and item_links, read per item.
inline constexpr std::string_view items = R"(.//div[@class="box"]/ul/li/a)";
inline constexpr std::string_view texts_in_item = ".//text()";
inline constexpr std::string_view link_of_item = "@href";
inline constexpr std::array all = {titles,     boxes, item_texts,    item_links,
                                   more_links, items, texts_in_item, link_of_item};
}  // namespace home_selectors

// One category box, each list as the page gives it: every text node inside
// the item links (so an item with nested markup gives several), the items'
// links, and the box's more links.
struct category_box {
  std::vector<std::string> item_texts;
  std::vector<std::string> item_links;
  std::vector<std::string> more_links;
};

// The whole home page: every title (the last one belongs to no category and
// is never shown) and every box, in order.
struct home_contents {
  std::vector<std::string> titles;
  std::vector<category_box> boxes;
};

home_contents read_home(const document& page);

// The titles alone, as the home menu reads them.
std::vector<std::string> read_home_titles(const document& page);

// Box `index` (from 0) alone, as the category menu reads it; all empty when
// the page has no such box.
category_box read_category_box(const document& page, size_t index);

// A category as the home menu and its category menu offer it: the title,
// the first more link, and one book per item text, paired with the item
// link at the same position (none past the last link).
struct home_category {
  std::string title;
  std::optional<std::string> more;
  std::vector<book_entry> books;
};

// How many of the home page's `titles` stand for categories: every title
// but the last, which belongs to none.
size_t category_count(const std::vector<std::string>& titles);

// The books of a box as its category menu offers them: item text n with item
// link n (none past the last link).
std::vector<book_entry> box_books(const category_box& box);

// The categories that the home menu shows (category_count of them), each
// with the box at its position (empty when there is none).
std::vector<home_category> home_categories(const home_contents& home);

// The categories of home_categories, but with each book read from one item
// of its box: the item's texts joined and the item's own link (none when it
// has none), so that nested markup in one item never hands its book another
// item's link. For the commands, whose output is not the category menu's.
std::vector<home_category> read_home_books(const document& page);

}  // namespace velmarra

#endif  // VELMARRA_PAGES_HOME_H_
