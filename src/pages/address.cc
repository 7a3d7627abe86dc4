#include "pages/address.h"

namespace velmarra {

std::string home_address() { return base_url; }

std::string latest_address() { return base_url + "/map.html"; }

std::string sort_page_address(const std::string& link, int64_t page) {
  return link + "/page/" + std::to_string(page);
}

page_address search_address(const std::string& title, int64_t page) {
  return {base_url + "/index.php", {{"keyword", title}, {"page", std::to_string(page)}}};
}

std::string book_address(const std::string& link) {
  return link.starts_with("/post") ? base_url + link : link;
}

std::string download_page_address(const std::string& link) {
  return link.starts_with("/download") ? base_url + link : link;
}

std::string given_link_address(const std::string& link) {
  return link.starts_with('/') ? base_url + link : link;
}

bool is_rank_link(const std::string& link) { return link.find("/rank.html") != std::string::npos; }

more_kind more_link_kind(const std::string& link) {
  if (link == "map.html") return more_kind::latest;
  if (link.find("/sort/") != std::string::npos) return more_kind::sort;
  if (is_rank_link(link)) return more_kind::rank;
  return more_kind::none;
}

}  // namespace velmarra
