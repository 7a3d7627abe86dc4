// Generated pages of every kind that carries a list, grown to a wanted size,
// for the benchmarks and for the page server that the whole-process
// benchmark opens.
#ifndef VELMARRA_BENCH_PAGES_H_
#define VELMARRA_BENCH_PAGES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace velmarra::bench {

enum class page_kind { search, latest, rank, home, download };

inline constexpr page_kind all_kinds[] = {page_kind::search, page_kind::latest, page_kind::rank,
                                          page_kind::home, page_kind::download};

// "search", "latest", "rank", "home", "download".
std::string_view kind_name(page_kind kind);
// The kind of that name; false when there is none.
bool kind_of(std::string_view name, page_kind* kind);

// A page of `kind` of at least `bytes` bytes (and at most a few entries
// more), with as many entries as it takes, made by the site's page builders.
// Links to books are site paths.
std::string make_page(page_kind kind, size_t bytes);

}  // namespace velmarra::bench

#endif  // VELMARRA_BENCH_PAGES_H_
