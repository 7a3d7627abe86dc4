// A book's pages: its details and its download links.
#ifndef VELMARRA_SCREENS_BOOK_BOOK_H_
#define VELMARRA_SCREENS_BOOK_BOOK_H_

#include <string>
#include <vector>

#include "site/document.h"

namespace velmarra {

// Shows the title, size and description of the book at `url` (a link as a
// list found it; site paths beginning "/post" are completed with base_url).
void detail_menu(const std::string& url);

// Lists the download links of the page at `url` (site paths beginning
// "/download" are completed) and opens the one chosen, or saves it into
// the download folder when one is set.
void download_menu(const std::string& url);

// The download entries of a download page and the label of each, its link
// texts in list notation. The entries are nodes of `page`, valid while it
// lives.
struct download_lists {
  std::vector<element> down_list;
  std::vector<std::string> labels;
};
download_lists download_list(const document& page);
// Draws the download screen's lines.
void draw_download_list(const download_lists& lists);

}  // namespace velmarra

#endif  // VELMARRA_SCREENS_BOOK_BOOK_H_
