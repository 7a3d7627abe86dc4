// The sample site: a small stand-in for the novel website that velmarra
// browses, serving every page kind the program reads, generated from one
// catalog file (books.tsv) so that the pages agree with one another.
#ifndef VELMARRA_SAMPLE_SITE_H_
#define VELMARRA_SAMPLE_SITE_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
}

namespace velmarra::sample {

// The four rankings, in the order the rank page lays them out.
enum ranking { rank_year = 0, rank_quarter = 1, rank_month = 2, rank_week = 3 };

struct book_record {
  int id = 0;
  std::string category;
  std::string title;
  std::string author;
  std::string size;                      // as shown, e.g. "2.36MB"
  std::string updated;                   // YYYY-MM-DD; the latest list is ordered by it
  std::array<long long, 4> votes{};      // indexed by ranking
  int files = 1;                         // download entries on the download page, 1 to 3
  bool picked = false;                   // listed in the editors' box of the home page
  std::vector<std::string> description;  // paragraphs
};

struct book_catalog {
  std::vector<std::string> categories;  // in order of first appearance
  std::vector<book_record> books;       // in file order
};

// Books on one sort list or search result page.
inline constexpr int list_page_size = 5;
// Books per ranking on the rank page.
inline constexpr int rank_length = 24;
// Books per category box on the home page.
inline constexpr int home_box_length = 8;

// Parses the catalog text: one book a line, tab-separated columns id,
// category, title, author, size, updated, year, quarter, month, week, files,
// picked, description (paragraphs separated by "|"). Lines that are empty or
// begin with "#" are skipped. On failure returns false and sets *err, naming
// the line.
bool parse_catalog(std::string_view text, book_catalog* catalog, std::string* err);
bool load_catalog(const std::string& path, book_catalog* catalog, std::string* err);

// The book with this id, or nullptr.
const book_record* find_book(const book_catalog& catalog, int id);
// The books of category number `sort` (1-based, as in the sort addresses).
std::vector<const book_record*> category_books(const book_catalog& catalog, int sort);
// Every book, newest first (ties by id).
std::vector<const book_record*> latest_books(const book_catalog& catalog);
// The first rank_length books by the ranking's votes, most first.
std::vector<const book_record*> ranked_books(const book_catalog& catalog, ranking ranking);
// The books whose title contains `keyword` (after trimming blanks), in
// catalog order; none for an empty keyword.
std::vector<const book_record*> search_books(const book_catalog& catalog, std::string_view keyword);
// Page `page` (from 1) of `books`, list_page_size a page; empty past the end.
std::vector<const book_record*> page_of(const std::vector<const book_record*>& books,
                                        long long page);

// Registers the site's pages on `server`:
//   /                          home page with the category boxes
//   /map.html                  latest list
//   /sort/N/page/P             sort list of category N, page P (an empty body
//                              after the last page)
//   /index.php?keyword=K&page=P  search by title (an empty body after the
//                              last page)
//   /rank.html                 the four rankings
//   /post/ID, /download/ID     a book's page and its download page
//   /files/ID-N.txt            the text behind download entry N, named by
//                              Content-Disposition filename* (N = 1),
//                              filename (N = 2) or only its address (N = 3)
// and a 404 page for anything else. `base_url` (scheme, host and port, no
// trailing slash) is put in front of the absolute links the pages carry.
void register_site(httplib::Server& server, const std::string& base_url, book_catalog catalog);

}  // namespace velmarra::sample

#endif  // VELMARRA_SAMPLE_SITE_H_
