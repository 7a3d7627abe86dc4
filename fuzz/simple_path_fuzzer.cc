// The direct walk of simple paths against libxml2's own XPath evaluation:
// for every query that the screens run, from the root and from every element
// of a page, the walk selects the same nodes in the same order, or declines.
//
// The page is made from the input: either the input itself (first byte
// odd), or markup generated from it out of the element names, attributes
// and values that the queries test, nested, misnested and left open, so
// that most inputs give trees that the queries find things in.
#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checks.h"
#include "site/simple_path.h"

namespace {

using velmarra::fuzz::check;

// Every query of the screens (src/screens/): keep in step with them.
constexpr const char* kQueries[] = {
    ".//a/@href",
    ".//a/text()",
    ".//dt/a/@href",
    ".//dt/a/text()",
    ".//h1/text()",
    ".//h4/a/@href",
    ".//h4/a/text()",
    ".//li",
    R"(.//div[@class="box"]/ul/li/a//text())",
    R"(.//div[@class="box"]/ul/li/a/@href)",
    R"(.//div[@class="name-box"]/a/@href)",
    R"(.//div[@class="name-box"]/a/text())",
    R"(.//div[@class="pagefujian"]/div[@class="down_2"]/a[@title="点击下载"]/@href)",
    R"(.//div[@class="panel"]/div[@class="panel-body"]/span[@class="downfile"])",
    R"(.//div[@class="title"]/a/@href)",
    R"(.//div[@class="wrap"]//div[@class="title"]/strong/text())",
    (R"(.//div[@class="wrap"]/div[@class="main-content-wrap"]/div[@class="rank-body"]/div)"
     R"(//div[contains(@class, "rank-list")]//div[@class="book-list"]/ul)"),
    R"(.//div[@class="wrap"]/div[@id="content"]/ul/li)",
    R"(.//div[@class="wrap"]/div[contains(@class,"mlist")])",
    R"(.//div[@id="content"]/div[2]/p[2]/text())",
    R"(.//dl[@id="plist"])",
};

constexpr const char* kNames[] = {"div", "ul",    "li", "a",        "dl",    "dt",
                                  "dd",  "h1",    "h4", "p",        "span",  "strong",
                                  "b",   "table", "td", "textarea", "title", "svg"};
constexpr const char* kAttributes[] = {"class", "id", "href", "title", "CLASS", "xml:lang"};
constexpr const char* kValues[] = {"wrap",
                                   "box",
                                   "title",
                                   "name-box",
                                   "pagefujian",
                                   "down_2",
                                   "点击下载",
                                   "panel",
                                   "panel-body",
                                   "downfile",
                                   "main-content-wrap",
                                   "rank-body",
                                   "rank-list",
                                   "rank-list col",
                                   "book-list",
                                   "mlist",
                                   "mlist x",
                                   "content",
                                   "plist",
                                   "",
                                   "/1",
                                   "&amp;",
                                   " box",
                                   "box "};
constexpr const char* kTexts[] = {"x",   " ",          "书名",          "&lt;", "\r\n",
                                  "a&b", "<!-- c -->", "<![CDATA[d]]>", "&#0;"};

template <size_t N>
const char* pick(FuzzedDataProvider& in, const char* const (&from)[N]) {
  return from[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

std::string generate(FuzzedDataProvider& in) {
  std::string out = "<html><body>";
  std::vector<const char*> open;
  while (in.remaining_bytes() > 0 && out.size() < 8192 && open.size() < 64) {
    switch (in.ConsumeIntegralInRange(0, 6)) {
      case 0:
      case 1:
      case 2: {
        const char* name = pick(in, kNames);
        out += '<';
        out += name;
        for (int n = in.ConsumeIntegralInRange(0, 2); n > 0; --n) {
          out += ' ';
          out += pick(in, kAttributes);
          out += "=\"";
          out += pick(in, kValues);
          out += '"';
        }
        out += '>';
        open.push_back(name);
        break;
      }
      case 3:
        if (!open.empty()) {
          out += "</";
          out += open.back();
          out += '>';
          open.pop_back();
        }
        break;
      case 4:
        out += pick(in, kTexts);
        break;
      case 5:
        out += in.ConsumeRandomLengthString(8);
        break;
      case 6:
        // A closing tag out of turn.
        out += "</";
        out += pick(in, kNames);
        out += '>';
        break;
    }
  }
  return out;
}

struct doc_deleter {
  void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
struct context_deleter {
  void operator()(xmlXPathContextPtr c) const { xmlXPathFreeContext(c); }
};
struct object_deleter {
  void operator()(xmlXPathObjectPtr o) const { xmlXPathFreeObject(o); }
};

// Each query compiled once, for the run.
struct compiled_queries {
  std::map<const char*, xmlXPathCompExprPtr> by_text;
  compiled_queries() = default;
  compiled_queries(const compiled_queries&) = delete;
  compiled_queries& operator=(const compiled_queries&) = delete;
  ~compiled_queries() {
    for (auto& entry : by_text) xmlXPathFreeCompExpr(entry.second);
  }
};

xmlXPathCompExprPtr compiled(const char* query) {
  static compiled_queries queries;
  auto [it, fresh] = queries.by_text.try_emplace(query, nullptr);
  if (fresh) it->second = xmlXPathCompile(reinterpret_cast<const xmlChar*>(query));
  check(it->second != nullptr, "the query compiles");
  return it->second;
}

std::vector<xmlNodePtr> by_libxml2(xmlXPathContextPtr ctx, xmlNodePtr context, const char* query) {
  ctx->node = context;
  std::unique_ptr<xmlXPathObject, object_deleter> result(
      xmlXPathCompiledEval(compiled(query), ctx));
  std::vector<xmlNodePtr> nodes;
  if (result && result->type == XPATH_NODESET && result->nodesetval != nullptr) {
    nodes.assign(result->nodesetval->nodeTab,
                 result->nodesetval->nodeTab + result->nodesetval->nodeNr);
  }
  return nodes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  xmlSetStructuredErrorFunc(nullptr, [](void*, auto) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string page;
  if ((data[0] & 1) != 0) {
    page.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    FuzzedDataProvider in(data + 1, size - 1);
    page = generate(in);
  }
  std::unique_ptr<xmlDoc, doc_deleter> doc(
      htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                         HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC));
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (root == nullptr) return 0;
  std::unique_ptr<xmlXPathContext, context_deleter> ctx(xmlXPathNewContext(doc.get()));
  check(ctx != nullptr, "XPath context made");

  // The root and every element below it; a bounded number, as each costs a
  // walk and an evaluation per query.
  std::vector<xmlNodePtr> contexts = by_libxml2(ctx.get(), root, ".//*");
  if (contexts.size() > 300) contexts.resize(300);
  contexts.insert(contexts.begin(), root);

  for (const char* query : kQueries) {
    auto steps = velmarra::simple_path(query);
    if (!steps) continue;  // left to libxml2 as a whole
    for (xmlNodePtr context : contexts) {
      std::vector<xmlNodePtr> walked;
      if (!velmarra::walk_path(*steps, context, walked)) continue;
      check(walked == by_libxml2(ctx.get(), context, query),
            "the walk selects what XPath selects, in document order");
    }
  }
  return 0;
}
