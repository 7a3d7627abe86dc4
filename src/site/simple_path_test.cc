#include "site/simple_path.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>

namespace velmarra {
namespace {

// Nested boxes and links, attributes missing, empty or made of several
// parts, white-space text, comments: the cases where a walk could part
// from XPath.
constexpr const char* kPage = R"(<html><body>
<div class="wrap" id="w">
  <div class="box"><ul>
    <li><a href="/1">one<b>bold</b> tail</a><!-- note --></li>
    <li><a href="/2"> </a><a>no href</a></li>
    <li><a href="">empty href</a></li>
  </ul></div>
  <div class="box">
    <div class="box"><a href="/inner">inner</a></div>
    <a href="/outer">outer</a>
  </div>
  <div class="rank-list col"><div class="name-box"><a href="/r&amp;1">r1</a></div></div>
  <div class="rank-list"><div class="rank-list"><a href="/r2">r2</a></div></div>
  <div><a href="/plain">plain</a></div>
</div>
<div class="wrap"><a href="/second">second wrap</a></div>
</body></html>)";

struct doc_deleter {
  void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

class SimplePath : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_.reset(htmlReadMemory(
        kPage, static_cast<int>(std::char_traits<char>::length(kPage)), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    ASSERT_NE(doc_, nullptr);
  }

  std::vector<xmlNodePtr> by_libxml2(xmlNodePtr context, const char* xpath) {
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(
        xmlXPathNewContext(doc_.get()), xmlXPathFreeContext);
    ctx->node = context;
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEval(reinterpret_cast<const xmlChar*>(xpath), ctx.get()), xmlXPathFreeObject);
    std::vector<xmlNodePtr> nodes;
    if (result && result->nodesetval != nullptr) {
      nodes.assign(result->nodesetval->nodeTab,
                   result->nodesetval->nodeTab + result->nodesetval->nodeNr);
    }
    return nodes;
  }

  std::unique_ptr<xmlDoc, doc_deleter> doc_;
};

// Every simple path, from the root and from each element of the page,
// selects what libxml2 selects, in the same order; or the walk declines.
TEST_F(SimplePath, SelectsWhatXPathSelects) {
  const char* paths[] = {
      ".//a/text()",
      ".//a//text()",
      ".//a/@href",
      ".//div[@class=\"box\"]/ul/li/a//text()",
      ".//div[@class=\"box\"]/ul/li/a/@href",
      ".//div[@class=\"box\"]//a/@href",
      ".//div[@class=\"box\"]/a",
      ".//div[@class=\"wrap\"]//div[contains(@class, \"rank-list\")]//a/text()",
      ".//div[contains(@class,\"\")]",
      ".//div[contains(@class,\"box\")]/div",
      ".//div[@class=\"\"]",
      ".//a[@href=\"\"]/text()",
      ".//a[@href=\"/r&1\"]",
      ".//li",
      ".//li/a",
      "./div/div",
      "./body/div/text()",
      ".//div[@id='w']/div[@class='box']",
      ".//nothing/a",
  };
  std::vector<xmlNodePtr> contexts = by_libxml2(xmlDocGetRootElement(doc_.get()), "//*");
  contexts.push_back(xmlDocGetRootElement(doc_.get()));
  int walked = 0;
  for (const char* path : paths) {
    auto steps = simple_path(path);
    ASSERT_TRUE(steps.has_value()) << path;
    for (xmlNodePtr context : contexts) {
      std::vector<xmlNodePtr> walk;
      if (!walk_path(*steps, context, walk)) continue;
      ++walked;
      EXPECT_EQ(walk, by_libxml2(context, path)) << path << " from <" << context->name << ">";
    }
  }
  EXPECT_GT(walked, 0);
}

TEST_F(SimplePath, DeclinesChildStepsFromNestedNodes) {
  // The two "box" divs nest, so their children would interleave.
  auto steps = simple_path(".//div[contains(@class,\"box\")]/a");
  ASSERT_TRUE(steps.has_value());
  std::vector<xmlNodePtr> walk;
  EXPECT_FALSE(walk_path(*steps, xmlDocGetRootElement(doc_.get()), walk));
}

// A "//" step from nodes A, B, C where B and C both lie inside A, C after
// B's subtree: A's walk already found what lies below B and C, so neither
// is walked again, and C counts as nested in A even though it is not in B.
TEST(SimplePathNesting, NodesInsideAnEarlierSubtreeAreNotWalkedAgain) {
  constexpr const char* kNested =
      "<html><body><div id=\"a\"><div id=\"b\"><a>1</a></div>"
      "<div id=\"c\"><a>2</a><div id=\"d\"><a>3</a></div></div></div>"
      "<div id=\"e\"><a>4</a></div></body></html>";
  std::unique_ptr<xmlDoc, doc_deleter> doc(htmlReadMemory(
      kNested, static_cast<int>(std::char_traits<char>::length(kNested)), nullptr, "UTF-8",
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
  ASSERT_NE(doc, nullptr);
  auto steps = simple_path(".//div//a/text()");
  ASSERT_TRUE(steps.has_value());
  std::vector<xmlNodePtr> walk;
  ASSERT_TRUE(walk_path(*steps, xmlDocGetRootElement(doc.get()), walk));
  std::vector<std::string> texts;
  for (xmlNodePtr n : walk) texts.emplace_back(reinterpret_cast<const char*>(n->content));
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(SimplePathShape, OtherExpressionsAreLeftToXPath) {
  const char* others[] = {
      "//a",                            // absolute
      "a/b",                            // not from the context node
      ".//div[2]",                      // position
      ".//div[@class = \"x\"]",         // blanks around "="
      ".//a/..",                        // upwards
      ".//a/ancestor::div",             // axis
      ".//a | .//b",                    // union
      ".//a//@href",                    // attributes of the context node too
      ".//a/text()/b",                  // a step after text()
      ".//a/@href/b",                   // a step after an attribute
      ".//svg:a",                       // prefix
      ".//div[@class=\"x\"",            // broken
      ".//div[contains(@class,\"x\")",  // broken
      ".//",
  };
  for (const char* xpath : others) EXPECT_FALSE(simple_path(xpath).has_value()) << xpath;
}

}  // namespace
}  // namespace velmarra
