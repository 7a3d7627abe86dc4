// The rank page: four rankings, in the order year, quarter, month, week.
#ifndef VELMARRA_PAGES_RANK_H_
#define VELMARRA_PAGES_RANK_H_

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "pages/entry.h"
#include "site/document.h"

namespace velmarra {

namespace rank_selectors {
inline constexpr std::string_view lists =
    R"(.//div[@class="wrap"]/div[@class="main-content-wrap"]/div[@class="rank-body"]/div//div[contains(@class, "rank-list")]//div[@class="book-list"]/ul)";
// Within a list:
inline constexpr std::string_view books = ".//li";
// Within a book: the first one stands under a heading, the others in a
// name box.
inline constexpr std::string_view first_name = ".//h4/a/text()";
inline constexpr std::string_view first_link = ".//h4/a/@href";
inline constexpr std::string_view name = R"(.//div[@class="name-box"]/a/text())";
inline constexpr std::string_view link = R"(.//div[@class="name-box"]/a/@href)";
inline constexpr std::array all = {lists, books, first_name, first_link, name, link};
}  // namespace rank_selectors

inline constexpr size_t rank_count = 4;

// Per ranking, its books in rank order, each name exactly as the page gives
// it. The lists past the page's fourth are left out; a page with fewer leaves
// the rest empty.
struct rank_lists {
  std::array<std::vector<book_entry>, rank_count> lists;
};

rank_lists read_rank(const document& page);

}  // namespace velmarra

#endif  // VELMARRA_PAGES_RANK_H_
