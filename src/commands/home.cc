#include "pages/home.h"

#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/output.h"
#include "pages/address.h"
#include "site/document.h"

namespace velmarra {

namespace {

using json = nlohmann::ordered_json;

// A category's more link as the screens use it: the latest list's at the
// address its screen fetches, any other as found.
std::optional<std::string> more_address(const command_site& site,
                                        const std::optional<std::string>& link) {
  if (link && more_link_kind(*link) == more_kind::latest) return latest_address(site.address);
  return link;
}

}  // namespace

int home_command(const command_request& request, const command_site& site) {
  auto text = fetch(site, home_address(site.address));
  if (!text) return kCommandFailed;
  std::vector<home_category> categories = read_home_books(parse(*text));
  if (categories.empty()) return nothing_found("首页上没有找到分类");
  command_output r;
  json list = json::array();
  for (const auto& c : categories) {
    const std::optional<std::string> more = more_address(site, c.more);
    r.plain += fields({"category", c.title, more ? std::string_view(*more) : ""});
    json books = book_lines(site, c.books, r.plain, {"book"});
    list.push_back({{"title", c.title}, {"more", optional_text(more)}, {"books", books}});
  }
  r.document["categories"] = list;
  return finish(request, r);
}

}  // namespace velmarra
