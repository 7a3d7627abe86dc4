// A sort list or search result page (the same layout), drawn, paged and
// followed into a book.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "page_site.h"
#include "pages/address.h"
#include "screens/lists/lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmarra;
  fuzz::start_site();
  fuzz::serve(std::string_view(reinterpret_cast<const char*>(data), size));
  std::initializer_list<std::string_view> commands = {
      "cls", "0", "b", "p2", "1", "b", "p 3", "p99999999999999999999", "", "b"};
  if (size % 2 == 0) {
    fuzz::run_screen(commands, [] { more_menu(base_url + "/sort/1"); });
  } else {
    fuzz::run_screen(commands, [] { search_menu("书 名"); });
  }
  return 0;
}
