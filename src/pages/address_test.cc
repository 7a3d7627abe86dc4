/*
 * Checks the address builders against a table of exact strings; a search address is checked in two
 * parts, its URL in the table and its query apart.
 */
#include "pages/address.h"

#include <gtest/gtest.h>

#include <string>

namespace velmarra {
namespace {

// Site paths are completed on the site given, by plain concatenation;
// other links stay as found.
TEST(Addresses, SitePathsAreCompletedOnTheSiteGiven) {
  // Has no slash at its end, since the paths joined to it begin with one.
  const std::string site = "https://a.example";
  // The prefix depends on the builder: download_page_address leaves "/post/9" as it is, while
  // book_address completes "/post/1".
  const struct {
    std::string got;
    std::string wanted;
  } cases[] = {
      {home_address(site), site},
      {latest_address(site), site + "/map.html"},
      {book_address("/post/1", site), site + "/post/1"},
      {book_address("/postx", site), site + "/postx"},  // a plain prefix test
      {book_address("/Post/1", site), "/Post/1"},
      {book_address("https://b.example/post/1", site), "https://b.example/post/1"},
      {download_page_address("/download/9", site), site + "/download/9"},
      {download_page_address("/post/9", site), "/post/9"},
      {given_link_address("/sort/2", site), site + "/sort/2"},
      {given_link_address("map.html", site), "map.html"},
      {search_address("星 河", 2, site).url, site + "/index.php"},
      {sort_page_address("https://b.example/sort/2", 3), "https://b.example/sort/2/page/3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.wanted);
  // The keyword is wanted unencoded, its space kept, and the page number as text.
  EXPECT_EQ(search_address("星 河", 2, site).query,
            (query_params{{"keyword", "星 河"}, {"page", "2"}}));
}

}  // namespace
}  // namespace velmarra
