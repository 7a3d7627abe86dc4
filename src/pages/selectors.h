// Every query that the page readers run, each once, for the tools that check
// the queries themselves (the walker fuzzer).
#ifndef VELMARRA_PAGES_SELECTORS_H_
#define VELMARRA_PAGES_SELECTORS_H_

#include <string_view>
#include <vector>

namespace velmarra {

std::vector<std::string_view> page_selectors();

}  // namespace velmarra

#endif  // VELMARRA_PAGES_SELECTORS_H_
