// Every test book's EPUB passes epubcheck without an error or a warning.
// Skipped where Java or epubcheck is missing, unless CI is set: the test
// run installs both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "books/epub.h"
#include "testing/books.h"
#include "testing/folder.h"
#include "testing/process.h"

namespace velmarra {
namespace {

// Java opens this path as a jar, so the test below asks for read permission, not execute
// permission.
constexpr const char* kEpubcheck = "/usr/bin/epubcheck";

// Returns the first of two fixed paths that can be executed, or an empty string. PATH is not
// searched.
std::string java() {
  for (const char* path : {"/usr/bin/java", "/usr/local/bin/java"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// The parameter is a sample book's name.
class Epubcheck : public ::testing::TestWithParam<std::string> {};

TEST_P(Epubcheck, NoErrorNoWarning) {
  const std::string java_path = java();
  if (java_path.empty() || access(kEpubcheck, R_OK) != 0) {
    const char* ci = std::getenv("CI");
    // A CI variable that is set but empty counts as unset. FAIL returns from the test, so the skip
    // below is reached only outside CI.
    if (ci != nullptr && *ci != '\0') FAIL() << "CI needs java and epubcheck (Debian's epubcheck)";
    GTEST_SKIP() << "java or " << kEpubcheck << " missing: apt-get install epubcheck";
  }
  testing::test_book book;
  for (testing::test_book& b : testing::test_books()) {
    if (b.name == GetParam()) book = b;
  }
  std::string epub;
  ASSERT_EQ(make_epub(testing::book_of(book), {}, &epub).status, epub_status::written);
  testing::temp_folder folder;
  const std::string path = folder.write(book.name + ".epub", epub);
  // Without --failonwarnings a book with warnings alone would still exit with 0.
  const testing::process_result r =
      testing::run_program({java_path, "-jar", kEpubcheck, "--failonwarnings", path}, {}, "", 240);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Status 0 alone doesn't show that a check took place; this line in the output does.
  EXPECT_NE(r.out.find("No errors or warnings detected"), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Books, Epubcheck,
                         ::testing::Values("plain", "volumes", "no-heading", "hostile",
                                           "long-chapter"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest allows only letters, digits and underscores in a
                           // parameter's name, so "no-heading" becomes "no_heading". The test
                           // itself still gets the name with its hyphen, which it needs to find
                           // the book.
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace velmarra
