#include <string>

#include "commands/commands.h"
#include "commands/output.h"
#include "pages/address.h"

namespace velmarra {

int list_command(const command_request& request, const command_site& site) {
  const std::string& link = request.argument;
  const std::string address = given_link_address(link, site.address);
  // The links of the other lists name the command that serves them, as a
  // category's more link opens them.
  if (link == "map.html" || address == latest_address(site.address)) {
    report_line("这是最新列表的链接,请用 velmarra latest");
    return kBadUsage;
  }
  if (more_link_kind(address) == more_kind::rank) {
    report_line("这是排行榜的链接,请用 velmarra rank " + link_text(link));
    return kBadUsage;
  }
  return list_result(
      request, site, fetch(site, sort_page_address(address, request.page)),
      {{"link", link}, {"page", request.page}},
      "分类列表的第 " + std::to_string(request.page) + " 页没有书:" + link_text(link));
}

}  // namespace velmarra
