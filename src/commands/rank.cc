/*
 * Prints the site's rankings, one list per period. The address comes from the argument or, without
 * one, from the first ranking link among the home page's categories. Each book becomes a line of
 * period, place, title and link, and the same pass fills the JSON lists.
 */
#include "pages/rank.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "commands/commands.h"
#include "commands/output.h"
#include "pages/address.h"
#include "pages/home.h"
#include "site/document.h"

namespace velmarra {

namespace {

using json = nlohmann::ordered_json;

// Named by position: the order must be that of ranks.lists, since one index reads both.
constexpr std::array<std::string_view, rank_count> kPeriods = {"year", "quarter", "month", "week"};

}  // namespace

int rank_command(const command_request& request, const command_site& site) {
  std::string link = given_link_address(request.argument, site.address);
  if (request.argument.empty()) {
    auto home = fetch(site, home_address(site.address));
    if (!home) return kCommandFailed;
    for (const auto& c : home_categories(read_home(parse(*home)))) {
      if (c.more && is_rank_link(*c.more)) {
        link = given_link_address(*c.more, site.address);
        break;
      }
    }
    if (link.empty())
      return nothing_found("首页上没有找到排行榜的链接(可以用 velmarra rank LINK 给出)");
  }
  auto text = fetch(site, link);
  if (!text) return kCommandFailed;
  const rank_lists ranks = read_rank(parse(*text));
  command_output r;
  json lists = json::array();
  bool any = false;
  for (size_t pos = 0; pos < rank_count; ++pos) {
    json books = json::array();
    const auto& list = ranks.lists[pos];
    for (size_t i = 0; i < list.size(); ++i) {
      any = true;
      std::optional<std::string> book = completed(site, list[i].link);
      // Places count from 1. The string made by to_string lives until the end of this statement,
      // long enough for fields to copy it.
      r.plain += fields({kPeriods[pos], std::to_string(i + 1), list[i].label,
                         book ? std::string_view(*book) : ""});
      books.push_back({{"title", list[i].label}, {"link", optional_text(book)}});
    }
    // A period without books still gets its entry with an empty array; the command reports nothing
    // found when all of them are empty.
    lists.push_back({{"period", kPeriods[pos]}, {"books", books}});
  }
  if (!any) return nothing_found("排行榜上没有书:" + link_text(link));
  r.document["link"] = link;
  r.document["rankings"] = lists;
  return finish(request, r);
}

}  // namespace velmarra
