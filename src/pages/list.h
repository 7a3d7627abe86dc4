// A sort list page or a search result page (one layout): one book entry per
// book.
#ifndef VELMARRA_PAGES_LIST_H_
#define VELMARRA_PAGES_LIST_H_

#include <array>
#include <string_view>
#include <vector>

#include "pages/entry.h"
#include "site/document.h"

namespace velmarra {

namespace list_selectors {
inline constexpr std::string_view books = R"(.//dl[@id="plist"])";
// Within a book:
inline constexpr std::string_view label = ".//dt/a/text()";
inline constexpr std::string_view link = ".//dt/a/@href";
inline constexpr std::array all = {books, label, link};
}  // namespace list_selectors

// The books of one list page, in order.
std::vector<book_entry> read_list(const document& page);

}  // namespace velmarra

#endif  // VELMARRA_PAGES_LIST_H_
