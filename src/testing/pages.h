// The site's page layout, in one place: one builder per page kind, from plain
// data to the markup that the program's selectors read. The sample site, the
// tests, the benchmarks and the fuzz seeds all make their pages here, so that
// when the site changes its markup, this file changes with the selectors.
//
// Every text given here is put into the page as it is: it is markup, so a
// caller that holds plain text passes it through escape() first, and a test
// may pass control characters, entities or nested elements on purpose.
#ifndef VELMARRA_TESTING_PAGES_H_
#define VELMARRA_TESTING_PAGES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarra::pages {

// `text` with & < > " ' written as character references.
std::string escape(std::string_view text);

// One entry of a list: a book's link, or a download link. An entry with an
// empty label and no href has no link element at all.
struct entry {
  std::string label;                // inside the link
  std::optional<std::string> href;  // none: a link without an address
  std::string note = {};            // after the link, in the entry; no selector reads it
};

// The link element of `e` alone, as a list entry holds it.
std::string link(const entry& e);

// The home page: one box per category, in order, then the box of site links,
// whose title the home menu never shows.
struct home_box {
  std::string title;
  std::string more;  // the box's more link; empty: none
  std::vector<entry> items;
  std::string classes = {};  // further class names of the box
  // A second link in the box's title, after the more link, which the
  // category menu never offers; empty: none.
  std::string second_more = {};
};
struct home_page {
  std::vector<home_box> boxes;
  std::string links_title = {};  // empty: no box of site links
  std::vector<entry> links = {};
};
std::string home(const home_page& page);

// The latest list: one item per book.
struct latest_page {
  std::string heading;
  std::vector<entry> books;
};
std::string latest(const latest_page& page);

// A sort list page or a search result page (one layout): one book entry per
// book, `note` after the entry's title line.
struct list_page {
  std::string heading;
  std::vector<entry> books;
  std::string next = {};  // link to the next page; empty: none
};
std::string list(const list_page& page);

// The rank page: its lists in order (year, quarter, month, week). A list's
// first book stands under a heading, the others in name boxes.
struct rank_list {
  std::string heading;
  std::vector<entry> books;
};
struct rank_page {
  std::vector<rank_list> lists;
};
std::string rank(const rank_page& page);

// A book page. The detail paragraph's first text holds the size after a
// nine-character label; its further lines, separated by <br>, are the author
// line and the description.
struct book_page {
  std::vector<std::string> titles;      // one <h1> each
  std::string detail;                   // the detail paragraph
  std::optional<std::string> download;  // the download link; none: no download box
  std::string crumbs = {};              // the path through the site, above the book
  std::string meta = {};                // the paragraph before the detail paragraph
};
std::string book(const book_page& page);

// A download page: one entry per download link.
struct download_page {
  std::string heading;
  std::vector<entry> files;
  std::string classes = {};  // further class names of the panel
};
std::string download(const download_page& page);

}  // namespace velmarra::pages

#endif  // VELMARRA_TESTING_PAGES_H_
