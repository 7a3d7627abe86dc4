// The site's addresses and the rules of its links, one place for the screens
// and the commands: where each page kind is fetched, and what a more link
// stands for. Each address is built on a site's base address: the screens'
// base_url unless another is given (a command gives its settings' site).
#ifndef VELMARRA_PAGES_ADDRESS_H_
#define VELMARRA_PAGES_ADDRESS_H_

#include <cstdint>
#include <string>

#include "site/fetch.h"

namespace velmarra {

// The site's base address for the screens: scheme and host, no trailing
// "/". Set once at start (set_up_screens).
extern std::string base_url;

// An address to fetch, with its query.
struct page_address {
  std::string url;
  query_params query;
};

// The home page: the site's address itself.
std::string home_address(const std::string& site = base_url);

// The latest list.
std::string latest_address(const std::string& site = base_url);

// Page `page` (from 1) of the sort list at `link`: `link` + "/page/" + page.
std::string sort_page_address(const std::string& link, int64_t page);

// Page `page` (from 1) of the search for `title`.
page_address search_address(const std::string& title, int64_t page,
                            const std::string& site = base_url);

// The address that a book link of a list is fetched at: a site path
// beginning "/post" after the site's address, any other link as it is.
std::string book_address(const std::string& link, const std::string& site = base_url);

// The address that a book's download link is fetched at: a site path
// beginning "/download" after the site's address, any other link as it is.
std::string download_page_address(const std::string& link, const std::string& site = base_url);

// The address that a link given to a command is fetched at: a site path
// (beginning "/") after the site's address `site`, any other link as it is.
std::string given_link_address(const std::string& link, const std::string& site);

// What a category's more link opens, tested in this order: the latest list
// (the link "map.html" exactly), a sort list (it holds "/sort/"), the four
// rankings (it holds "/rank.html"), or nothing.
enum class more_kind { none, latest, sort, rank };
more_kind more_link_kind(const std::string& link);

// Whether `link` is a rank page's: it holds "/rank.html".
bool is_rank_link(const std::string& link);

}  // namespace velmarra

#endif  // VELMARRA_PAGES_ADDRESS_H_
