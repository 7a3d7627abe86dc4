// The page builders and the page readers check each other: data made into a
// page by a builder, parsed, and read back by the reader of its kind gives
// the data again.
#include "testing/pages.h"

#include <gtest/gtest.h>

#include "pages/book.h"
#include "pages/download.h"
#include "pages/home.h"
#include "pages/latest.h"
#include "pages/list.h"
#include "pages/rank.h"
#include "pages/selectors.h"

namespace velmarra {

bool operator==(const book_entry& a, const book_entry& b) {
  return a.label == b.label && a.link == b.link;
}
void PrintTo(const book_entry& e, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(e.label) << ", " << ::testing::PrintToString(e.link)
      << "}";
}

namespace {

using books = std::vector<book_entry>;

// Texts that a page may hold: entities, markup characters, quotes, line
// ends, blanks of other scripts, DEL and a C1 control, an astral character.
const std::string kHostile = "a&b <i>\"引\" 'q'\n\t\u3000\x7f\u009b&amp;𠀀 ";

// The builder entries for `list`, their texts escaped as a page holds them.
std::vector<pages::entry> entries_of(const books& list) {
  std::vector<pages::entry> out;
  for (const book_entry& b : list) {
    std::optional<std::string> href;
    if (b.link) href = pages::escape(*b.link);
    out.push_back({pages::escape(b.label), href, "<span>注</span>"});
  }
  return out;
}

TEST(PageReaders, HomePageGivesBackItsCategories) {
  struct row {
    const char* name;
    std::vector<home_category> categories;
    std::string links_title;  // empty: the page has no box of site links
  };
  const row rows[] = {
      {"ordinary",
       {{"玄幻", "https://s/sort/1", {{"星河", "/post/1"}, {"远航", "/post/2"}}},
        {"最新", "map.html", {{"归来", "/post/3"}}}},
       "友情链接"},
      {"no boxes", {}, "友情链接"},
      {"empty box, no more link", {{"都市", std::nullopt, {}}}, "友情链接"},
      {"a book without a link", {{"都市", std::nullopt, {{"无链接", std::nullopt}}}}, "链接"},
      {"hostile texts", {{kHostile, "/sort/1?a=1&b=" + kHostile, {{kHostile, kHostile}}}}, "链接"},
  };
  for (const row& r : rows) {
    pages::home_page page;
    for (const home_category& c : r.categories) {
      page.boxes.push_back(
          {pages::escape(c.title), c.more ? pages::escape(*c.more) : "", entries_of(c.books)});
    }
    page.links_title = r.links_title;
    page.links = {{"别站", "https://other/"}};
    const home_contents home = read_home(parse(pages::home(page)));
    const auto categories = home_categories(home);
    ASSERT_EQ(categories.size(), r.categories.size()) << r.name;
    for (size_t i = 0; i < categories.size(); ++i) {
      EXPECT_EQ(categories[i].title, r.categories[i].title) << r.name;
      EXPECT_EQ(categories[i].more, r.categories[i].more) << r.name;
      EXPECT_EQ(categories[i].books, r.categories[i].books) << r.name;
    }
    // The parts that the two home screens read on their own agree with it,
    // and so does the commands' reading item by item.
    EXPECT_EQ(read_home_titles(parse(pages::home(page))), home.titles) << r.name;
    const auto whole = read_home_books(parse(pages::home(page)));
    ASSERT_EQ(whole.size(), r.categories.size()) << r.name;
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(whole[i].title, r.categories[i].title) << r.name;
      EXPECT_EQ(whole[i].more, r.categories[i].more) << r.name;
      EXPECT_EQ(whole[i].books, r.categories[i].books) << r.name;
    }
  }
}

TEST(PageReaders, HomePagePairsTextsAndLinksByPosition) {
  // Without a box of site links the last box's title closes the list and its
  // category is never shown; nested markup gives an item two texts, and the
  // texts and links drift apart from there.
  pages::home_page page;
  page.boxes = {{"甲", "", {{"一<b>二</b>", "/post/1"}, {"三", "/post/3"}}, "left"},
                {"乙", "", {{"四", "/post/4"}}}};
  const home_contents home = read_home(parse(pages::home(page)));
  EXPECT_EQ(home.titles, (std::vector<std::string>{"甲", "乙"}));
  ASSERT_EQ(home.boxes.size(), 2U);
  const auto categories = home_categories(home);
  ASSERT_EQ(categories.size(), 1U);
  EXPECT_EQ(categories[0].books, (books{{"一", "/post/1"}, {"二", "/post/3"}, {"三", {}}}));
  // The commands read each item whole instead: its texts joined, its own link.
  const auto whole = read_home_books(parse(pages::home(page)));
  ASSERT_EQ(whole.size(), 1U);
  EXPECT_EQ(whole[0].title, "甲");
  EXPECT_EQ(whole[0].books, (books{{"一二", "/post/1"}, {"三", "/post/3"}}));

  const document doc = parse(pages::home(page));
  EXPECT_EQ(read_category_box(doc, 1).item_texts, std::vector<std::string>{"四"});
  const category_box none = read_category_box(doc, 2);
  EXPECT_TRUE(none.item_texts.empty() && none.item_links.empty() && none.more_links.empty());
}

TEST(PageReaders, HomeBoxWithTwoMoreLinksOffersTheFirst) {
  pages::home_page page;
  page.boxes = {{"玄幻", "/sort/1", {{"星河", "/post/1"}}, "", "map.html"}};
  page.links_title = "友情链接";
  const document doc = parse(pages::home(page));
  EXPECT_EQ(read_category_box(doc, 0).more_links,
            (std::vector<std::string>{"/sort/1", "map.html"}));
  const auto categories = home_categories(read_home(doc));
  ASSERT_EQ(categories.size(), 1U);
  EXPECT_EQ(categories[0].more, "/sort/1");
  const auto whole = read_home_books(doc);
  ASSERT_EQ(whole.size(), 1U);
  EXPECT_EQ(whole[0].more, "/sort/1");
}

TEST(PageReaders, LatestAndListPagesGiveBackTheirBooks) {
  const std::vector<books> rows = {
      {{"星河", "/post/1"}, {"远航", "https://s/post/2"}},
      {},
      {{"无链接", std::nullopt}, {"", "/post/9"}, {"", std::nullopt}},
      {{kHostile, "/post/1?x=" + kHostile}, {" 前后空白 ", "/post/2"}},
  };
  for (const books& row : rows) {
    const std::string name = ::testing::PrintToString(row);
    EXPECT_EQ(read_latest(parse(pages::latest({"最新", entries_of(row)}))), row) << name;
    EXPECT_EQ(read_list(parse(pages::list({"结果", entries_of(row), "/sort/1/page/2"}))), row)
        << name;
    EXPECT_EQ(read_list(parse(pages::list({"", entries_of(row)}))), row) << name;
  }
}

TEST(PageReaders, RankPageGivesBackFourLists) {
  const books some = {{"第一", "/post/1"}, {"第二", "/post/2"}, {"第三", std::nullopt}};
  const books hostile = {{" 第一\n  行 ", "/post/1"}, {kHostile, kHostile}};
  struct row {
    const char* name;
    std::vector<books> lists;
  };
  const row rows[] = {
      {"four", {some, hostile, {{"月", "/post/m"}}, {{"周", "/post/w"}}}},
      {"fewer", {some, {}}},
      {"none", {}},
      {"more than four", {some, some, some, some, hostile}},
  };
  for (const row& r : rows) {
    pages::rank_page page;
    for (const books& list : r.lists) page.lists.push_back({"排行", entries_of(list)});
    const rank_lists ranks = read_rank(parse(pages::rank(page)));
    for (size_t pos = 0; pos < rank_count; ++pos) {
      EXPECT_EQ(ranks.lists[pos], pos < r.lists.size() ? r.lists[pos] : books{})
          << r.name << " list " << pos;
    }
  }
}

TEST(PageReaders, BookPageGivesBackItsDetails) {
  struct row {
    const char* name;
    std::vector<std::string> titles;  // one <h1> each; the reader joins them
    book_details book;
    bool detail = true;  // false: the detail paragraph is empty
  };
  const row rows[] = {
      {"ordinary", {"星河"}, {"星河", "12.5 MB", "第一段。\n第二段。", "/download/1"}},
      {"no download box", {"星河"}, {"星河", "1 MB", "简介", std::nullopt}},
      {"no detail paragraph", {"星河"}, {"星河", "", "", "https://s/download/1"}, false},
      {"title in parts", {"星", "河"}, {"星河", "2 MB", "", "/download/1"}},
      {"hostile texts",
       {"a&b<\u0085>"},
       {"a&b<\u0085>", "1&amp;2 MB", "\"引\"\x7f\n&lt;", "/download/1?a=" + kHostile}},
  };
  for (const row& r : rows) {
    std::vector<std::string> titles;
    for (const auto& t : r.titles) titles.push_back(pages::escape(t));
    std::string detail;
    if (r.detail) {
      // The size after its nine-character label, the author line that is
      // never shown, then the description one line each.
      detail = "小说大小（文件）：" + pages::escape(r.book.size) + "<br>作者：某人";
      size_t start = 0;
      while (start < r.book.description.size()) {
        size_t end = r.book.description.find('\n', start);
        if (end == std::string::npos) end = r.book.description.size();
        detail += "<br>\u3000\u3000" + pages::escape(r.book.description.substr(start, end - start));
        start = end + 1;
      }
    }
    std::optional<std::string> download;
    if (r.book.download) download = pages::escape(*r.book.download);
    const book_details book = read_book(parse(pages::book({titles, detail, download})));
    EXPECT_EQ(book.title, r.book.title) << r.name;
    EXPECT_EQ(book.size, r.book.size) << r.name;
    EXPECT_EQ(book.description, r.book.description) << r.name;
    EXPECT_EQ(book.download, r.book.download) << r.name;
  }
}

TEST(PageReaders, DownloadPageGivesBackItsEntries) {
  struct row {
    const char* name;
    books files;
    std::string classes = {};  // of the panel
  };
  const row rows[] = {
      {"ordinary", {{"线路一", "https://s/a.txt"}, {"线路二", "/files/b?x=1&y=2"}}},
      {"empty", {}},
      {"an entry without a link", {{"无链接", std::nullopt}, {"", std::nullopt}}},
      {"hostile texts", {{kHostile, "https://s/%PATH%/" + kHostile}}},
      {"a panel of other classes is no download panel", {{"线路一", "/a"}}, "wide"},
  };
  for (const row& r : rows) {
    std::vector<download_entry> expected;
    if (r.classes.empty()) {
      for (const book_entry& f : r.files) {
        std::vector<std::string> label;
        if (!f.label.empty()) label.push_back(f.label);
        expected.push_back({label, f.link});
      }
    }
    const auto entries =
        read_download(parse(pages::download({"下载", entries_of(r.files), r.classes})));
    ASSERT_EQ(entries.size(), expected.size()) << r.name;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].label, expected[i].label) << r.name;
      EXPECT_EQ(entries[i].link, expected[i].link) << r.name;
    }
  }
}

TEST(PageReaders, EverySelectorIsListed) {
  const auto all = page_selectors();
  auto listed = [&](const auto& group) {
    for (std::string_view s : group) {
      EXPECT_EQ(std::count(all.begin(), all.end(), s), 1) << s;
    }
  };
  listed(home_selectors::all);
  listed(latest_selectors::all);
  listed(list_selectors::all);
  listed(rank_selectors::all);
  listed(book_selectors::all);
  listed(download_selectors::all);
  EXPECT_EQ(all.size(), 24U);  // the queries that the readers run, each once
}

}  // namespace
}  // namespace velmarra
