/*
 * Prints the site's latest list from one fetch: each book read from the page becomes a plain line
 * and a JSON entry, while a failed fetch and a page without books end early with different
 * statuses.
 */
#include "pages/latest.h"

#include <vector>

#include "commands/commands.h"
#include "commands/output.h"
#include "pages/address.h"
#include "site/document.h"

namespace velmarra {

int latest_command(const command_request& request, const command_site& site) {
  auto text = fetch(site, latest_address(site.address));
  if (!text) return kCommandFailed;
  std::vector<book_entry> books = read_latest(parse(*text));
  if (books.empty()) return nothing_found("最新列表里没有书");
  command_output r;
  r.document["books"] = book_lines(site, books, r.plain);
  return finish(request, r);
}

}  // namespace velmarra
