// The direct walk of simple paths against libxml2's own XPath evaluation:
// for every query that the page readers run (page_selectors()), from the
// root and from every element of a page, the walk selects the same nodes in
// the same order, or declines.
//
// The page is made from the input: either the input itself (first byte
// odd), or markup generated from it out of the element names, attributes
// and values that the queries test, nested, misnested and left open, so
// that most inputs give trees that the queries find things in.
#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checks.h"
#include "pages/selectors.h"
#include "site/simple_path.h"

namespace {

using velmarra::fuzz::check;

// What the generated markup is made of: the element names, attribute names
// and quoted values that the queries test, taken from the queries
// themselves, and a few more that they never ask for (elements that the
// parser treats specially, attribute names in other spellings, values that
// only nearly match).
struct vocabulary {
  std::vector<std::string> names{"dd", "b", "table", "td", "textarea", "title", "svg"};
  std::vector<std::string> attributes{"CLASS", "xml:lang"};
  std::vector<std::string> values{"", "/1", "&amp;"};
};

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == ':';
}

void add(std::vector<std::string>& to, std::string word) {
  if (std::find(to.begin(), to.end(), word) == to.end()) to.push_back(std::move(word));
}

vocabulary from_queries(const std::vector<std::string_view>& queries) {
  vocabulary v;
  for (std::string_view q : queries) {
    for (size_t i = 0; i < q.size();) {
      const char c = q[i];
      if (c == '"' || c == '\'') {
        const size_t end = std::min(q.find(c, i + 1), q.size());
        const std::string value(q.substr(i + 1, end - i - 1));
        add(v.values, value);
        add(v.values, value + " x");
        add(v.values, " " + value);
        i = end + 1;
        continue;
      }
      size_t start = i + 1;
      while (start < q.size() && (c == '/' || c == '@') && q[start] == '/') ++start;
      size_t end = start;
      while (end < q.size() && name_char(q[end])) ++end;
      const std::string word(q.substr(start, end - start));
      const bool function = end < q.size() && q[end] == '(';
      if (c == '@' && !word.empty()) add(v.attributes, word);
      if (c == '/' && !word.empty() && !function) add(v.names, word);
      i = std::max(end, i + 1);
    }
  }
  return v;
}

const vocabulary& words() {
  static const vocabulary v = from_queries(velmarra::page_selectors());
  return v;
}

constexpr const char* kTexts[] = {"x",   " ",          "书名",          "&lt;", "\r\n",
                                  "a&b", "<!-- c -->", "<![CDATA[d]]>", "&#0;"};

template <size_t N>
const char* pick(FuzzedDataProvider& in, const char* const (&from)[N]) {
  return from[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

const std::string& pick(FuzzedDataProvider& in, const std::vector<std::string>& from) {
  return from[in.ConsumeIntegralInRange<size_t>(0, from.size() - 1)];
}

std::string generate(FuzzedDataProvider& in) {
  std::string out = "<html><body>";
  const vocabulary& v = words();
  std::vector<std::string> open;
  while (in.remaining_bytes() > 0 && out.size() < 8192 && open.size() < 64) {
    switch (in.ConsumeIntegralInRange(0, 6)) {
      case 0:
      case 1:
      case 2: {
        const std::string& name = pick(in, v.names);
        out += '<';
        out += name;
        for (int n = in.ConsumeIntegralInRange(0, 2); n > 0; --n) {
          out += ' ';
          out += pick(in, v.attributes);
          out += "=\"";
          out += pick(in, v.values);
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
        out += pick(in, v.names);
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
  std::map<std::string, xmlXPathCompExprPtr, std::less<>> by_text;
  compiled_queries() = default;
  compiled_queries(const compiled_queries&) = delete;
  compiled_queries& operator=(const compiled_queries&) = delete;
  ~compiled_queries() {
    for (auto& entry : by_text) xmlXPathFreeCompExpr(entry.second);
  }
};

xmlXPathCompExprPtr compiled(std::string_view query) {
  static compiled_queries queries;
  auto it = queries.by_text.find(query);
  if (it == queries.by_text.end()) {
    it = queries.by_text.emplace(std::string(query), nullptr).first;
    it->second = xmlXPathCompile(reinterpret_cast<const xmlChar*>(it->first.c_str()));
  }
  check(it->second != nullptr, "the query compiles");
  return it->second;
}

std::vector<xmlNodePtr> by_libxml2(xmlXPathContextPtr ctx, xmlNodePtr context,
                                   std::string_view query) {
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

  static const std::vector<std::string_view> queries = velmarra::page_selectors();
  for (std::string_view query : queries) {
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
