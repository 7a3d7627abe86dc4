/*
 * Looks books up by title: it builds the search address with its query and hands the fetched page
 * to list_result, along with the line for an empty result, which names the page number from page 2
 * on.
 */
#include <string>

#include "base/utf8.h"
#include "commands/commands.h"
#include "commands/output.h"
#include "pages/address.h"

namespace velmarra {

int search_command(const command_request& request, const command_site& site) {
  const page_address address = search_address(request.argument, request.page, site.address);
  std::string none = "没有找到书名含“" + to_utf8(request.argument) + "”的书";
  if (request.page > 1) none += "(第 " + std::to_string(request.page) + " 页)";
  return list_result(request, site, fetch(site, address.url, address.query),
                     {{"title", request.argument}, {"page", request.page}}, none);
}

}  // namespace velmarra
