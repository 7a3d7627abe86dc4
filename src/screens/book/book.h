// A book's pages: its details and its download links.
#ifndef VELMARRA_SCREENS_BOOK_BOOK_H_
#define VELMARRA_SCREENS_BOOK_BOOK_H_

#include <string>
#include <vector>

#include "books/reader.h"
#include "pages/book.h"
#include "pages/download.h"

namespace velmarra {

// Folder that chosen downloads are saved into; empty to hand download links
// to the system's opener. Set once at start (set_up_screens).
extern std::string download_dir;

// What a save into the download folder does to a text file: its encoding,
// an EPUB beside it. Set once at start (set_up_screens).
extern reader_settings text_files;

// Shows the title, size and description of the book at `url` (a link as a
// list found it; site paths beginning "/post" are completed with base_url).
void detail_menu(const std::string& url);

// Lists the download links of the page at `url` (site paths beginning
// "/download" are completed) and opens the one chosen, or saves it into
// the download folder when one is set. `book`, the book page's details at
// `book_url`, names the EPUB of a saved text file.
void download_menu(const std::string& url, const book_details& book = {},
                   const std::string& book_url = {});

// Draws the download screen's lines: each entry's label in list notation.
void draw_download_list(const std::vector<download_entry>& entries);

}  // namespace velmarra

#endif  // VELMARRA_SCREENS_BOOK_BOOK_H_
