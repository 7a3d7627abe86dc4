// The latest list ("/map.html"): one item per book.
#ifndef VELMARRA_PAGES_LATEST_H_
#define VELMARRA_PAGES_LATEST_H_

#include <array>
#include <string_view>
#include <vector>

#include "pages/entry.h"
#include "site/document.h"

namespace velmarra {

namespace latest_selectors {
inline constexpr std::string_view books = R"(.//div[@class="wrap"]/div[@id="content"]/ul/li)";
// Within a book: the first text of entry_selectors::link_texts is its label,
// the first of entry_selectors::link_href its link.
inline constexpr std::array all = {books, entry_selectors::link_texts, entry_selectors::link_href};
}  // namespace latest_selectors

// The books of a latest-list page, in order.
std::vector<book_entry> read_latest(const document& page);

}  // namespace velmarra

#endif  // VELMARRA_PAGES_LATEST_H_
