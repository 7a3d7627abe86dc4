// A long scripted session: every kind of screen opened over and over against
// a local site. Each opening must draw what it always draws; under the
// sanitizers, LeakSanitizer checks at the end that nothing was left behind.
// VELMARRA_SOAK_OPENINGS sets the number of openings (default 1000);
// scripts/soak runs 10,000. Outside the sanitizers, the memory held may grow
// only within a fixed bound between the end of the first tenth and the end.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "screens/book/book.h"
#include "screens/lists/lists.h"
#include "screens/start/start.h"
#include "testing/pages.h"
#include "testing/screen.h"
#include "testing/server.h"

namespace velmarra {
namespace {

long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool under_address_sanitizer = true;
#else
constexpr bool under_address_sanitizer = false;
#endif
#else
constexpr bool under_address_sanitizer = false;
#endif

// Bytes handed out by malloc and not yet freed.
size_t heap_in_use() {
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

long peak_resident_kb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

size_t openings_wanted() {
  const char* text = std::getenv("VELMARRA_SOAK_OPENINGS");
  if (text == nullptr) return 1000;
  return static_cast<size_t>(std::strtoul(text, nullptr, 10));
}

void serve_site(testing::test_server& server) {
  std::vector<pages::entry> books;
  for (int i = 0; i < 30; ++i)
    books.push_back({"书" + std::to_string(i), "/post/" + std::to_string(i)});
  server.set("/", {pages::home({{{"玄幻", "map.html", books}, {"全部", "", {}}}})});
  server.set("/map.html", {pages::latest({"", books})});
  std::vector<pages::entry> described = books;
  for (pages::entry& book : described) book.note = "<dd>简介</dd>";
  const std::string list = pages::list({"", described});
  server.set("/sort/1/page/1", {list});
  server.set("/index.php", {list});
  std::vector<pages::entry> ranked(books.begin(), books.begin() + 25);
  pages::rank_list each{"", ranked};
  server.set("/rank.html", {pages::rank({{each, each, each, each}})});
  for (int i = 0; i < 30; ++i) {
    server.set("/post/" + std::to_string(i),
               {pages::book({{"书" + std::to_string(i)},
                             "本书文件大小约为：1MB<br>x<br>描述一<br>描述二",
                             "/download/1"})});
  }
  server.set("/download/1", {pages::download({"", {{"线路一", "https://a.example/1"}}})});
}

struct opening {
  const char* name;
  std::function<void(const std::string& site)> open;
  const char* shown;  // a line that the screen draws
};

TEST(Soak, ThousandsOfScreenOpeningsDrawAlike) {
  testing::test_server server;
  serve_site(server);
  testing::use_site(server.url());
  const std::vector<opening> kinds = {
      {"home",
       [](const std::string&) {
         html = parse("");
         load_page();
         main_menu();
       },
       "[ 0 ] 玄幻\n"},
      {"category", [](const std::string&) { category_menu(0); }, "[ 29 ] 书29\n"},
      {"latest", [](const std::string&) { new_menu("map.html"); }, "[ 29 ] 书29\n"},
      {"sort list", [](const std::string& site) { more_menu(site + "/sort/1"); }, "[ 29 ] 书29\n"},
      {"search", [](const std::string&) { search_menu("书"); }, "[ 29 ] 书29\n"},
      {"rank", [](const std::string& site) { rank_menu(site + "/rank.html"); }, "[ w25 ] 书24\n"},
      {"book", [](const std::string&) { detail_menu("/post/7"); }, "[ 详情 ] 描述一\n描述二\n"},
      {"download", [](const std::string&) { download_menu("/download/1"); }, "[ 0 ] ['线路一']\n"},
  };
  const size_t wanted = openings_wanted();
  // Memory is compared between the end of a warm-up, a tenth of the run (in
  // whole rounds of every kind), and the end: by then every cache, pool and
  // connection the program keeps has reached its size, so what grows after
  // it grows with the number of openings.
  const size_t warm_up = std::max<size_t>(1, wanted / 10 / kinds.size()) * kinds.size();
  size_t wrong = 0;
  long resident_warm = 0;
  size_t heap_warm = 0;
  for (size_t i = 0; i < wanted; ++i) {
    const opening& kind = kinds[i % kinds.size()];
    const std::string site = server.url();
    // "cls" redraws, "x" gets the pause, then the screen is left ("q" for
    // the home menu, which has no back command).
    auto t = testing::run_screen({"cls", "x", "", i % kinds.size() == 0 ? "q" : "b"},
                                 [&] { kind.open(site); });
    if (t.output.find(kind.shown) == std::string::npos || t.input_ran_out) {
      if (++wrong <= 3) ADD_FAILURE() << kind.name << " at opening " << i << ":\n" << t.output;
    }
    if (i % 64 == 0) server.clear_requests();
    if (i + 1 == warm_up) {
      server.clear_requests();
      resident_warm = resident_kb();
      heap_warm = heap_in_use();
    }
  }
  EXPECT_EQ(wrong, 0U);
  server.clear_requests();
  const long resident_end = resident_kb();
  const size_t heap_end = heap_in_use();
  const long heap_growth_kb = (static_cast<long>(heap_end) - static_cast<long>(heap_warm)) / 1024;
  std::printf(
      "soak: %zu openings; after %zu: resident %ld KiB, heap %zu KiB; at the end: resident %ld "
      "KiB (%+ld), heap %zu KiB (%+ld); peak resident %ld KiB\n",
      wanted, warm_up, resident_warm, heap_warm / 1024, resident_end, resident_end - resident_warm,
      heap_end / 1024, heap_growth_kb, peak_resident_kb());
  if (under_address_sanitizer) {
    // Its quarantine holds freed memory back; LeakSanitizer checks instead.
    return;
  }
  // The same bounds at 1,000 and at 10,000 openings. The heap in use (what
  // malloc handed out and got no free for) stays within some 100 KiB of its
  // size after the warm-up; keeping 1,200 bytes per opening crosses its bound
  // at 1,000 openings, 120 bytes at 10,000. The resident size moves with how
  // the allocator's pages fall, here and in the server's threads in this
  // process: with the connection kept, it settles some 5 MiB above its size
  // after the warm-up, at 1,000 openings as at 4,000; keeping 16 KiB per
  // opening crosses its bound at 1,000.
  EXPECT_LE(heap_growth_kb, 1024) << "heap in use grew between opening " << warm_up << " and "
                                  << wanted;
  EXPECT_LE(resident_end - resident_warm, 12288)
      << "resident size grew between opening " << warm_up << " and " << wanted;
}

}  // namespace
}  // namespace velmarra
