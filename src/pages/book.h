// A book page: the title, the detail paragraph and the download link.
#ifndef VELMARRA_PAGES_BOOK_H_
#define VELMARRA_PAGES_BOOK_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "site/document.h"

namespace velmarra {

namespace book_selectors {
inline constexpr std::string_view detail = R"(.//div[@id="content"]/div[2]/p[2]/text())";
inline constexpr std::string_view title = ".//h1/text()";
inline constexpr std::string_view download =
    R"(.//div[@class="pagefujian"]/div[@class="down_2"]/a[@title="点击下载"]/@href)";
inline constexpr std::array all = {detail, title, download};
}  // namespace book_selectors

// What the detail screen shows of a book page.
struct book_details {
  std::string title;  // the texts of every <h1>, joined, trimmed
  // The first text of the detail paragraph after its nine-character label;
  // empty without the paragraph.
  std::string size;
  // The paragraph's texts from the third on, each trimmed, the empty ones
  // left out, one a line; the second text is never shown.
  std::string description;
  std::optional<std::string> download;  // the download page's link, as found
};

book_details read_book(const document& page);

}  // namespace velmarra

#endif  // VELMARRA_PAGES_BOOK_H_
