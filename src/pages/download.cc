#include "pages/download.h"

#include "site/fetch.h"

namespace velmarra {

std::string download_page_address(const std::string& link) {
  return link.starts_with("/download") ? base_url + link : link;
}

std::vector<download_entry> read_download(const document& page) {
  std::vector<download_entry> entries;
  for (const element entry : query_elements(page, download_selectors::entries)) {
    entries.push_back({query_texts(entry, entry_selectors::link_texts),
                       first_text(entry, entry_selectors::link_href)});
  }
  return entries;
}

}  // namespace velmarra
