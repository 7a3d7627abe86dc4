#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/output.h"

namespace velmarra {

namespace {

using json = nlohmann::ordered_json;

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const auto& t : texts) all += t;
  return all;
}

}  // namespace

int book_command(const command_request& request, const command_site& site) {
  std::optional<book_with_files> b = fetch_book(site, request.argument);
  if (!b) return kCommandFailed;
  const book_details& book = b->book;
  if (book.title.empty() && book.size.empty() && book.description.empty() && !b->download) {
    return nothing_found("页面上没有找到书籍的详情:" + link_text(request.argument));
  }
  command_output r;
  r.plain += fields({"title", book.title});
  r.plain += fields({"size", book.size});
  r.plain += fields({"description", book.description});
  r.plain += fields({"download", b->download ? std::string_view(*b->download) : ""});
  json files = json::array();
  for (const auto& f : b->files) {
    std::string label = joined(f.label);
    r.plain += fields({"file", label, f.link ? std::string_view(*f.link) : ""});
    files.push_back({{"label", f.label}, {"link", optional_text(f.link)}});
  }
  r.document = {{"title", book.title},
                {"size", book.size},
                {"description", book.description},
                {"download", optional_text(b->download)},
                {"files", files}};
  return finish(request, r);
}

}  // namespace velmarra
