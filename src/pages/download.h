// A download page: one entry per download link.
#ifndef VELMARRA_PAGES_DOWNLOAD_H_
#define VELMARRA_PAGES_DOWNLOAD_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/entry.h"
#include "site/document.h"

namespace velmarra {

namespace download_selectors {
inline constexpr std::string_view entries =
    R"(.//div[@class="panel"]/div[@class="panel-body"]/span[@class="downfile"])";
// Within an entry: every text of entry_selectors::link_texts is its label, the
// first of entry_selectors::link_href its link.
inline constexpr std::array all = {entries, entry_selectors::link_texts,
                                   entry_selectors::link_href};
}  // namespace download_selectors

struct download_entry {
  std::vector<std::string> label;  // every text inside its links, as found
  std::optional<std::string> link;
};

// The entries of a download page, in order.
std::vector<download_entry> read_download(const document& page);

}  // namespace velmarra

#endif  // VELMARRA_PAGES_DOWNLOAD_H_
