// The site's book lists: the paged sort lists and search results, the search
// prompt, the latest list and the rankings. Each entry leads to a book's
// details.
#ifndef VELMARRA_SCREENS_LISTS_LISTS_H_
#define VELMARRA_SCREENS_LISTS_LISTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "pages/entry.h"
#include "pages/rank.h"

namespace velmarra {

// Each list screen first reads its page (pages/), then draws what it read on
// every pass of its loop; the drawing functions run on a page without
// fetching it.

// Draws a paged list screen showing `content_list` as page `page`.
void draw_paged_list(const std::vector<book_entry>& content_list, int64_t page);

void draw_latest_list(const std::vector<book_entry>& content_list);

// Draws the four rankings, one block of lines each: "[ y1 ] " and the name,
// and so on, the block trimmed.
void draw_rank_lists(const rank_lists& ranks);

// The sort list behind the category more link `url`, page by page.
void more_menu(const std::string& url);

// The results of searching for the title `keyword`, page by page.
void search_menu(const std::string& keyword);

// The search prompt: asks for a title and shows its results.
void search_book();

// The latest list; `url` is the more link that led here (the page always
// comes from base_url + "/map.html").
void new_menu(const std::string& url);

// The four rankings of the rank page at `url`.
void rank_menu(const std::string& url);

}  // namespace velmarra

#endif  // VELMARRA_SCREENS_LISTS_LISTS_H_
