// Saved text files made ready for a reader, through the real program against
// the real HTTPS test server: the settings encoding, epub and
// chapter-pattern, the conversion and its lines, the EPUB beside the file,
// get's JSON document, and velmarra epub on files already on disk.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "books/encoding.h"
#include "testing/books.h"
#include "testing/folder.h"
#include "testing/gzip.h"
#include "testing/pages.h"
#include "testing/process.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using json = nlohmann::json;
using namespace std::string_literals;

// A novel with two chapters and a character beyond the BMP (U+20000), whose
// GB18030 takes four bytes.
const std::string kNovel = "第一章 山门\r\n他走进山门。\r\n第二章 下山\r\n\xF0\xA0\x80\x80字€\r\n";

// Encodes through convert_text, which belongs to the program's own code. If the text can't be
// converted, the test is marked failed and goes on with an empty string instead of reading an
// empty optional.
std::string gb18030(const std::string& utf8) {
  std::optional<std::string> bytes =
      convert_text(utf8, {text_encoding::utf8, false}, text_encoding::gb18030);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// WEXITSTATUS has a meaning only after a normal exit. A program ended by a signal gives -1, which
// no test here expects, so a crash can't pass for a status.
int exit_status(const testing::process_result& r) {
  return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

// The book /post/1, "山门记" with its description, whose download page lists
// the files set with `file`.
struct text_site {
  // Sets the book page alone. The download page it points to comes from file, so a test that saves
  // something calls file, or sets that page itself, before run.
  text_site() {
    server.set("/post/1", {pages::book({{"山门记"},
                                        "大小大小大小大小：1MB<br>作者<br>一个关于山门的故事",
                                        "/download/1",
                                        "",
                                        ""})});
  }

  // The download page lists one file, served at /files/{name}.
  void file(const std::string& name, const std::string& body, const std::string& type) {
    // A second call replaces the list, so the page then names the newer file alone. The tests that
    // change the file between two runs rely on this.
    server.set("/download/1",
               {pages::download({"下载", {{name, server.url() + "/files/" + name}}})});
    server.set("/files/" + name, {body, 200, type});
  }

  testing::process_result run(const std::vector<std::string>& args,
                              const testing::temp_folder& folder,
                              const std::vector<std::string>& env = {}) {
    // With sh -c the first word after the script is $0, here the folder, and the rest are "$@".
    // The shell enters the folder and exec puts the program in its place, so relative names land
    // in the folder and the status is the program's own.
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.path};
    for (const auto& a : testing::program_against(server.url())) argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = testing::clean_settings_env();
    environment.insert(environment.end(), env.begin(), env.end());
    return testing::run_program(argv, environment);
  }

  testing::test_server server;
};

// The texts of `names` in the EPUB's package document.
std::vector<std::string> package_texts(const std::string& epub,
                                       const std::vector<std::string>& names) {
  std::vector<testing::zip_entry> entries;
  std::string error;
  EXPECT_TRUE(testing::read_zip(epub, &entries, &error)) << error;
  const testing::zip_entry* opf = testing::find_entry(entries, "OEBPS/content.opf");
  // The EXPECT above lets the function go on after a bad archive. An absent package document then
  // gives an empty list, which fails the caller's comparison instead of reading through a null
  // pointer.
  if (opf == nullptr) return {};
  return testing::element_texts(opf->data, names);
}

// Gives one string per entry of the navigation document, in the form "title -> target". Without
// that document the list is empty, and the callers' checks of its size fail.
std::vector<std::string> nav_of(const std::string& epub) {
  std::vector<testing::zip_entry> entries;
  std::string error;
  EXPECT_TRUE(testing::read_zip(epub, &entries, &error)) << error;
  const testing::zip_entry* nav = testing::find_entry(entries, "OEBPS/nav.xhtml");
  return nav == nullptr ? std::vector<std::string>{} : testing::nav_entries(nav->data);
}

// Runs the program with one bad setting at a time, from an option, a variable or a settings file.
// Each run must end with status 2 and one line naming where the value came from, before anything
// is fetched or written.
TEST(ReaderSettings, BadValuesStopAtStart) {
  text_site site;
  testing::temp_folder folder;
  // The comment fills the first line of the file, so the bad value stands on the second, which the
  // expected message quotes as ":2:".
  const std::string ini = folder.write("v.ini", "# 设置\nencoding = big5\n");
  struct bad_case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err;  // the line's start
  };
  // latin1, gbk and big5 are names of real encodings, but not among the three accepted values. The
  // patterns break in different ways: an unclosed group, a range that runs backwards and an
  // unfinished group name.
  const std::vector<bad_case> cases = {
      {{"--encoding", "latin1", "get", "/post/1"},
       {},
       "velmarra: --encoding: 文本文件的编码应为 keep、utf-8 或 gb18030\n"},
      {{"get", "/post/1"},
       {"VELMARRA_ENCODING=gbk"},
       "velmarra: VELMARRA_ENCODING: 文本文件的编码应为 keep、utf-8 或 gb18030\n"},
      {{"--settings", ini, "get", "/post/1"},
       {},
       "velmarra: " + ini + ":2: 文本文件的编码应为 keep、utf-8 或 gb18030\n"},
      {{"get", "/post/1"},
       {"VELMARRA_EPUB=maybe"},
       "velmarra: VELMARRA_EPUB: epub 应为 yes 或 no\n"},
      {{"get", "/post/1", "--chapter-pattern", "第(.+章"},
       {},
       "velmarra: --chapter-pattern: 章节标题的正则表达式有误:第 "},
      {{"get", "/post/1"},
       {"VELMARRA_CHAPTER_PATTERN=[z-a]"},
       "velmarra: VELMARRA_CHAPTER_PATTERN: 章节标题的正则表达式有误:第 "},
      {{"get", "/post/1", "--epub=maybe"},
       {},
       "velmarra: 选项 --epub 不带值(也可以写作 --epub=yes 或 --epub=no)\n"},
      {{"get", "/post/1", "--epub="},
       {},
       "velmarra: 选项 --epub 不带值(也可以写作 --epub=yes 或 --epub=no)\n"},
      // The screens too: a bad setting never starts them.
      {{"--chapter-pattern=(?<"}, {}, "velmarra: --chapter-pattern: 章节标题的正则表达式有误:"},
  };
  for (const auto& c : cases) {
    const testing::process_result r = site.run(c.args, folder, c.env);
    const std::string label = ::testing::PrintToString(c.args) + ::testing::PrintToString(c.env);
    EXPECT_EQ(exit_status(r), 2) << label;
    EXPECT_EQ(r.out, "") << label;
    // Just the start is compared, because some expected texts stop before the details that follow,
    // such as those of a pattern's error.
    EXPECT_TRUE(r.err.starts_with(c.err)) << label << "\n" << r.err;
    // The first newline must be the last character, so the message is exactly one line. An empty
    // text would also pass, as npos equals 0 - 1 in size_t, but the check before this one has
    // ruled it out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label << "\n" << r.err;
  }
  // One server and one folder serve all the cases, so these two checks after the loop cover each
  // run: no request came, and the settings file is still alone in the folder.
  EXPECT_TRUE(site.server.targets().empty());
  EXPECT_EQ(folder.names(), std::vector<std::string>{"v.ini"});
}

// Saves one file per case with --encoding and --epub, then checks the lines, the bytes on disk and
// the names in the folder. A file that can't be converted, or that gives no EPUB, is still a done
// save with status 0.
TEST(GetTextFiles, ConvertedBeforeTheNameWithTheirLinesAndEpub) {
  struct file_case {
    std::string name;
    std::string body;
    std::string type;
    std::string encoding;
    std::string out;    // {name} and the EPUB's name as the lines give them
    std::string saved;  // the file's bytes afterwards
    bool epub;
  };
  const std::string pua = "第一章 私用\n\xEE\x9E\x8D\n";  // U+E78D: GB18030-2000's, not 2005's
  // In u16.txt the bytes FF FE mark little-endian UTF-16, and the four bytes after them become the
  // two of "A\n". Literals with zero bytes need the s suffix, since a std::string made from a
  // plain literal would stop at the first zero.
  const std::vector<file_case> cases = {
      {"g.txt", gb18030(kNovel), "application/octet-stream", "utf-8",
       "已保存: g.txt(GB18030 转为 UTF-8)\n已保存: 山门记.epub\n", kNovel, true},
      {"bom.TXT", "\xEF\xBB\xBF" + kNovel, "application/octet-stream", "utf-8",
       "已保存: bom.TXT(去掉了 BOM)\n已保存: 山门记.epub\n", kNovel, true},
      {"u16.txt", "\xFF\xFE"s + "A\0\n\0"s, "text/plain", "utf-8",
       "已保存: u16.txt(UTF-16LE 转为 UTF-8)\n已保存: 山门记.epub\n", "A\n", true},
      {"u.txt", kNovel, "text/plain", "utf-8", "已保存: u.txt\n已保存: 山门记.epub\n", kNovel,
       true},
      // A text file by its type alone.
      {"book", gb18030(kNovel), "text/plain; charset=gbk", "utf-8",
       "已保存: book(GB18030 转为 UTF-8)\n已保存: 山门记.epub\n", kNovel, true},
      {"u8.txt", kNovel, "text/plain", "gb18030",
       "已保存: u8.txt(UTF-8 转为 GB18030)\n已保存: 山门记.epub\n", gb18030(kNovel), true},
      {"keep.txt", gb18030(kNovel), "text/plain", "keep", "已保存: keep.txt\n已保存: 山门记.epub\n",
       gb18030(kNovel), true},
      // Kept as sent, and still saved.
      {"none.txt", "abc\x80\xFF", "text/plain", "utf-8",
       "无法识别文件的编码,已按原样保存: none.txt\n不是文本文件,未生成 EPUB: none.txt\n",
       "abc\x80\xFF", false},
      {"pua.txt", pua, "text/plain", "gb18030",
       "无法转为 GB18030,已按原样保存: pua.txt\n已保存: 山门记.epub\n", pua, true},
      // Not text: no EPUB, the save done.
      {"empty.txt", "", "text/plain", "utf-8",
       "已保存: empty.txt\n不是文本文件,未生成 EPUB: empty.txt\n", "", false},
      {"zero.txt", "第一章\n\0\0\0"s, "text/plain", "utf-8",
       "已保存: zero.txt\n不是文本文件,未生成 EPUB: zero.txt\n", "第一章\n\0\0\0"s, false},
      // No text file: left alone.
      {"g.zip", gb18030(kNovel), "application/zip", "utf-8", "已保存: g.zip\n", gb18030(kNovel),
       false},
  };
  // A new server and folder for each case keep the EPUB's name free of a number and let the list
  // of names hold one case's files.
  for (const auto& c : cases) {
    text_site site;
    testing::temp_folder folder;
    site.file(c.name, c.body, c.type);
    const testing::process_result r =
        site.run({"get", "/post/1", "--encoding", c.encoding, "--epub"}, folder);
    EXPECT_EQ(exit_status(r), 0) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(folder.read(c.name), c.saved) << c.name;
    std::vector<std::string> names = {c.name};
    if (c.epub) names.push_back("山门记.epub");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(folder.names(), names) << c.name;  // no .part, nothing else
  }
  // A file kept in its coding, as its name asks, is no text by its type.
  text_site site;
  testing::temp_folder folder;
  const std::string packed = testing::gzip(kNovel);
  site.file("n.txt.gz", packed, "text/plain");
  // Answers the path that file has just set, now with a Content-Encoding header. A client that
  // undid the coding would save the novel's plain text under a .gz name, and the comparison with
  // packed would fail.
  site.server.handle("/files/n.txt.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(packed, "text/plain");
  });
  const testing::process_result r =
      site.run({"get", "/post/1", "--encoding", "utf-8", "--epub"}, folder);
  EXPECT_EQ(exit_status(r), 0) << r.err;
  // A single line shows that the file was neither converted nor tried for an EPUB, although the
  // server calls it text/plain.
  EXPECT_EQ(r.out, "已保存: n.txt.gz\n");
  EXPECT_EQ(folder.read("n.txt.gz"), packed);
}

// Takes both settings from variables instead of options, then follows what they change in the JSON
// document and in the EPUB.
TEST(GetTextFiles, EpubHoldsTheBookPageAndJsonTellsTheEncodings) {
  text_site site;
  testing::temp_folder folder;
  site.file("g.txt", gb18030(kNovel), "text/plain");
  testing::process_result r = site.run({"get", "/post/1", "--json"}, folder,
                                       {"VELMARRA_ENCODING=utf-8", "VELMARRA_EPUB=yes"});
  EXPECT_EQ(exit_status(r), 0) << r.err;
  // Parsed values are compared, not text, so key order and spacing are free. The EPUB follows its
  // text file in "saved" and is named again in that file's entry of "text_files".
  EXPECT_EQ(json::parse(r.out), json::parse(R"({"saved":["g.txt","山门记.epub"],"existing":[],
      "failed":[],"text_files":[{"path":"g.txt","found_encoding":"GB18030",
      "saved_encoding":"UTF-8","epub":"山门记.epub"}]})"));
  const std::string epub = folder.read("山门记.epub");
  // The description is the last part of the book page's text, after its second <br>, and the
  // source is the full address of the book page, not of the file.
  EXPECT_EQ(package_texts(epub, {"dc:title", "dc:language", "dc:description", "dc:source"}),
            (std::vector<std::string>{"山门记", "zh", "一个关于山门的故事",
                                      site.server.url() + "/post/1"}));
  // The novel has two chapter headings, so two entries are expected.
  EXPECT_EQ(nav_of(epub).size(), 2U);

  // A second save of the book numbers both files; a file in no encoding
  // has nulls, and no EPUB.
  r = site.run({"get", "/post/1", "--json", "--encoding=gb18030", "--epub"}, folder);
  EXPECT_EQ(json::parse(r.out)["saved"], json::parse(R"(["g (1).txt","山门记 (1).epub"])"));
  // The byte FF occurs in no UTF-8 or GB18030 character, so no encoding can be found for this
  // file.
  site.file("x.txt", "\x80\xFF", "text/plain");
  r = site.run({"get", "/post/1", "--json", "--epub"}, folder);
  EXPECT_EQ(exit_status(r), 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["text_files"], json::parse(R"([{"path":"x.txt",
      "found_encoding":null,"saved_encoding":null,"epub":null}])"));

  // Without either setting the document is as it was, and the file too.
  testing::temp_folder plain;
  // Puts g.txt back on the download page, which listed x.txt after the call above. The folder is
  // new, so the name is free again.
  site.file("g.txt", gb18030(kNovel), "text/plain");
  r = site.run({"get", "/post/1", "--json"}, plain);
  // The whole document is compared, so a "text_files" key, even with an empty list, would fail
  // here.
  EXPECT_EQ(json::parse(r.out), json::parse(R"({"saved":["g.txt"],"existing":[],"failed":[]})"));
  EXPECT_EQ(plain.read("g.txt"), gb18030(kNovel));
  // "--epub=no" over the variable's yes.
  r = site.run({"get", "/post/1", "--epub=no"}, plain, {"VELMARRA_EPUB=yes"});
  // The number comes from the g.txt that the run before left in this folder. With no second line,
  // no EPUB was made.
  EXPECT_EQ(r.out, "已保存: g (1).txt\n");
}

// Books saved at once: each EPUB takes its own book's page, and the lines
// and the document keep the input order.
TEST(GetTextFiles, ABatchKeepsEachBooksEpubInOrder) {
  text_site site;
  testing::temp_folder folder;
  const std::string u = site.server.url();
  // The number goes into the title, the addresses, the file name and the text, so a page or file
  // taken from another book shows up as a wrong digit.
  for (const std::string n : {"1", "2", "3"}) {
    site.server.set("/post/" + n, {pages::book({{"书" + n}, "", "/download/" + n, "", ""})});
    site.server.set("/download/" + n,
                    {pages::download({"下载", {{"b" + n + ".txt", u + "/files/b" + n + ".txt"}}})});
    site.server.set("/files/b" + n + ".txt",
                    {gb18030("第一章 " + n + "\n正文\n"), 200, "text/plain"});
  }
  testing::process_result r = site.run(
      {"get", "/post/1", "/post/2", "/post/3", "--parallel", "3", "--encoding", "utf-8", "--epub"},
      folder);
  EXPECT_EQ(exit_status(r), 0) << r.err;
  EXPECT_EQ(r.out,
            "已保存: b1.txt(GB18030 转为 UTF-8)\n已保存: 书1.epub\n"
            "已保存: b2.txt(GB18030 转为 UTF-8)\n已保存: 书2.epub\n"
            "已保存: b3.txt(GB18030 转为 UTF-8)\n已保存: 书3.epub\n");
  // The count is of files, not books: three texts and three EPUBs make six. It goes to standard
  // error, which leaves standard output to the lines of the saved files.
  EXPECT_EQ(r.err, "共 3 本:已保存 6 个文件,0 本失败\n");
  EXPECT_EQ(package_texts(folder.read("书2.epub"), {"dc:title", "dc:source"}),
            (std::vector<std::string>{"书2", u + "/post/2"}));
  testing::temp_folder again;
  // Book 3 is given before book 1, so the expected order can come from the arguments but not from
  // sorted names or numbers.
  r = site.run({"get", "/post/3", "/post/1", "--json", "--epub"}, again);
  const json document = json::parse(r.out);
  EXPECT_EQ(document["saved"], json::parse(R"(["b3.txt","书3.epub","b1.txt","书1.epub"])"));
  ASSERT_EQ(document["text_files"].size(), 2U);
  // Without an encoding setting the file keeps its bytes, so both fields name the encoding that
  // was found; compare the nulls of a file in no known encoding.
  EXPECT_EQ(document["text_files"][1], json::parse(R"({"path":"b1.txt","found_encoding":"GB18030",
      "saved_encoding":"GB18030","epub":"书1.epub"})"));
}

TEST(GetTextFiles, ATitleFromThePageIsMadeASafeName) {
  text_site site;
  testing::temp_folder folder;
  site.server.set("/post/1", {pages::book({{"../../逃出:*?"}, "", "/download/1", "", ""})});
  site.file("a.txt", kNovel, "text/plain");
  const testing::process_result r = site.run({"get", "/post/1", "--epub"}, folder);
  EXPECT_EQ(exit_status(r), 0) << r.err;
  // The slashes and the characters : * ? each become an underscore, and the two leading dots are
  // gone. With no slash left, the title can't lead out of the folder.
  EXPECT_EQ(r.out, "已保存: a.txt\n已保存: _.._逃出___.epub\n");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"_.._逃出___.epub", "a.txt"}));
  // The file name is changed, but the title inside the book stays as the page gave it.
  EXPECT_EQ(package_texts(folder.read("_.._逃出___.epub"), {"dc:title"}),
            std::vector<std::string>{"../../逃出:*?"});
}

TEST(GetTextFiles, ChapterPatternFromTheSettingsFile) {
  text_site site;
  testing::temp_folder folder;
  // The pattern takes a line of 卷 and exactly one more character. 甲 is three bytes in UTF-8, so
  // the dot has to match a character, not a byte. The third heading, of the usual form, must not
  // start a chapter once a pattern is set.
  site.file("v.txt", "卷甲\n一\n卷乙\n二\n第三章 不是\n三\n", "text/plain");
  const std::string ini = folder.write("s/v.ini", "epub = yes\nchapter-pattern = ^卷.$\n");
  const testing::process_result r = site.run({"--settings", ini, "get", "/post/1"}, folder);
  EXPECT_EQ(exit_status(r), 0) << r.err;
  const std::vector<std::string> nav = nav_of(folder.read("山门记.epub"));
  ASSERT_EQ(nav.size(), 2U);
  EXPECT_TRUE(nav[0].starts_with("卷甲 -> ")) << nav[0];
  EXPECT_TRUE(nav[1].starts_with("卷乙 -> ")) << nav[1];
}

// A signal while the whole file is being converted leaves neither the
// ".part" file nor the text under its name.
TEST(GetTextFiles, AnEndDuringTheConversionLeavesNothing) {
  text_site site;
  testing::temp_folder folder;
  // Grows to at least 48 << 20 = 50331648 bytes, so that the conversion lasts long enough for the
  // signal to reach it.
  std::string big;
  const std::string line = gb18030("第一章 山门\xF0\xA0\x80\x80 他走进山门,又走了出来。\r\n");
  while (big.size() < (size_t{48} << 20)) big += line;
  site.file("big.txt", big, "text/plain");
  // The program is ended as soon as the ".part" file holds every byte (or
  // as many again, written over): the conversion is under way.
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   "cd \"$0\" || exit; \"$@\" & pid=$!; "
                                   "while kill -0 $pid 2>/dev/null; do "
                                   "[ \"$(stat -c %s big.txt.part 2>/dev/null || echo 0)\" -ge " +
                                       std::to_string(big.size()) +
                                       " ] && break; done; "
                                       "kill -TERM $pid; wait $pid; echo \"status $?\"",
                                   folder.path};
  // These words are the script's "$@". It runs them in the background and not with exec, because
  // the shell must stay to watch the file's size, send the signal and print the status.
  for (const auto& a : testing::program_against(site.server.url())) argv.push_back(a);
  for (const char* a : {"get", "/post/1", "--encoding", "utf-8", "--epub"}) argv.push_back(a);
  const testing::process_result r = testing::run_program(argv, testing::clean_settings_env());
  // Status 0 means the program was done before the signal, so the run says nothing about an
  // interrupted conversion and is skipped instead of failed.
  if (r.out.ends_with("status 0\n")) {
    GTEST_SKIP() << "the conversion ended before the signal came";
  }
  // A shell reports a child ended by a signal as 128 plus the signal's number; SIGTERM is 15,
  // which gives 143.
  EXPECT_EQ(r.out, "status " + std::to_string(128 + SIGTERM) + "\n") << r.err;
  EXPECT_TRUE(folder.names().empty()) << ::testing::PrintToString(folder.names());
}

// Makes EPUBs from files on disk, one run after another in the same folder, so later names depend
// on the files that earlier runs left.
TEST(EpubCommand, BesideEachFileOrInTheDownloadFolder) {
  text_site site;
  testing::temp_folder folder;
  folder.write("d/小说.txt", gb18030(kNovel));
  folder.write("e.txt", "");
  // One good file, one that does not exist and one that is empty: the good one is still written,
  // and the status of 1 tells that others failed.
  testing::process_result r = site.run({"epub", "d/小说.txt", "nope.txt", "e.txt"}, folder);
  EXPECT_EQ(exit_status(r), 1);
  EXPECT_EQ(r.out, "已保存: d/小说.epub\n");
  EXPECT_EQ(r.err,
            "velmarra: 无法读取 nope.txt:没有这个文件或目录\n"
            "velmarra: 不是文本文件,未生成 EPUB: e.txt\n");
  const std::string epub = folder.read("d/小说.epub");
  // Both elements are asked for but one text comes back: the title, taken from the file's name
  // without its extension. There is no source, as no book page is known.
  EXPECT_EQ(package_texts(epub, {"dc:title", "dc:source"}), std::vector<std::string>{"小说"});
  EXPECT_EQ(nav_of(epub).size(), 2U);

  // Never replacing; the title given, made a safe name; the download
  // folder when one is set; and nothing fetched.
  r = site.run({"epub", "--title", "星河 <1>", "d/小说.txt", "--json"}, folder);
  EXPECT_EQ(exit_status(r), 0) << r.err;
  EXPECT_EQ(json::parse(r.out), json::parse(R"({"saved":["d/星河 _1_.epub"],"failed":[]})"));
  EXPECT_EQ(package_texts(folder.read("d/星河 _1_.epub"), {"dc:title"}),
            std::vector<std::string>{"星河 <1>"});
  r = site.run({"epub", "d/小说.txt"}, folder);
  // The first run left 小说.epub beside the text, so this one is numbered; the run with --title used
  // another name.
  EXPECT_EQ(r.out, "已保存: d/小说 (1).epub\n");
  r = site.run({"--download-dir", folder.path + "/out", "epub", "d/小说.txt"}, folder);
  EXPECT_EQ(exit_status(r), 0) << r.err;
  // The folder out did not exist before this run, so the program has to create it. The line shows
  // the full path, as the setting gave one.
  EXPECT_EQ(r.out, "已保存: " + folder.path + "/out/小说.epub\n");
  // The same text gives the same book, wherever it is written.
  EXPECT_EQ(folder.read("out/小说.epub"), folder.read("d/小说 (1).epub"));
  EXPECT_TRUE(site.server.targets().empty());

  // Bad usage.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"epub"}, {"epub", "a.txt", "--title="}, {"epub", "--page", "2"}}) {
    r = site.run(args, folder);
    // Wrong arguments end with 2, unlike the 1 of a file that could not be made into an EPUB. The
    // three cases are no file, an empty title, and --page, again without a file.
    EXPECT_EQ(exit_status(r), 2) << ::testing::PrintToString(args) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace velmarra
