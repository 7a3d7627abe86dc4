// What the page readers share: a book entry of a list, and the link queries
// that the latest list's items and the download page's entries both run.
#ifndef VELMARRA_PAGES_ENTRY_H_
#define VELMARRA_PAGES_ENTRY_H_

#include <optional>
#include <string>
#include <string_view>

namespace velmarra {

// One book of a list page: its label as the page gives it (not trimmed) and
// its link as found, if the page gave one.
struct book_entry {
  std::string label;
  std::optional<std::string> link;
};

namespace entry_selectors {
// Every text inside an entry's link elements, and their addresses.
inline constexpr std::string_view link_texts = ".//a/text()";
inline constexpr std::string_view link_href = ".//a/@href";
}  // namespace entry_selectors

}  // namespace velmarra

#endif  // VELMARRA_PAGES_ENTRY_H_
