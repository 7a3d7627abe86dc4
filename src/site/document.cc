#include "site/document.h"

#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <climits>
#include <functional>
#include <string>
#include <unordered_map>

#include "site/simple_path.h"

namespace velmarra {

// How one expression is run: walked directly when it is a simple path,
// otherwise compiled once and evaluated by libxml2.
struct query_plan {
  std::optional<std::vector<path_step>> steps;
  xmlXPathCompExprPtr compiled = nullptr;
  bool tried_compile = false;
};

// Owns the parsed document, one XPath context for all of its queries, and
// the plan of every expression run on it, so a query repeated for each
// entry of a list is prepared once.
struct parsed_page {
  // Looked up by string_view, without making a string of each query.
  struct text_hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  xmlDocPtr doc = nullptr;
  xmlXPathContextPtr xpath = nullptr;
  std::unordered_map<std::string, query_plan, text_hash, std::equal_to<>> plans;

  parsed_page() = default;
  parsed_page(const parsed_page&) = delete;
  parsed_page& operator=(const parsed_page&) = delete;
  ~parsed_page() {
    for (auto& entry : plans) {
      if (entry.second.compiled != nullptr) xmlXPathFreeCompExpr(entry.second.compiled);
    }
    if (xpath != nullptr) xmlXPathFreeContext(xpath);
    if (doc != nullptr) xmlFreeDoc(doc);
  }
};

namespace {

// Takes libxml2's reports and shows none of them. Generic, so that it fits
// both forms of the handler type: libxml2 before 2.12 passes xmlErrorPtr,
// later versions const xmlError*.
constexpr auto ignore_error = [](void* /*data*/, auto /*error*/) {};

// libxml2 reports what its parser finds wrong through a handler that is
// process-wide before 2.12 and per thread since; set on each parse, it holds
// for whichever thread parses.
void silence_libxml2() { xmlSetStructuredErrorFunc(nullptr, ignore_error); }

struct xpath_object_deleter {
  void operator()(xmlXPathObjectPtr o) const { xmlXPathFreeObject(o); }
};
using xpath_result = std::unique_ptr<xmlXPathObject, xpath_object_deleter>;

using node_list = std::vector<xmlNodePtr>;

query_plan& plan_of(parsed_page* page, std::string_view expression) {
  auto it = page->plans.find(expression);
  if (it == page->plans.end()) {
    it = page->plans.emplace(std::string(expression), query_plan{}).first;
    it->second.steps = simple_path(expression);
  }
  return it->second;
}

node_list evaluate(parsed_page* page, xmlNodePtr context, std::string_view expression) {
  node_list nodes;
  if (page == nullptr || page->xpath == nullptr || context == nullptr) return nodes;
  query_plan& plan = plan_of(page, expression);
  if (plan.steps && walk_path(*plan.steps, context, nodes)) return nodes;
  if (!plan.tried_compile) {
    plan.tried_compile = true;
    const std::string text(expression);
    plan.compiled =
        xmlXPathCtxtCompile(page->xpath, reinterpret_cast<const xmlChar*>(text.c_str()));
  }
  if (plan.compiled == nullptr) return nodes;
  page->xpath->node = context;
  xpath_result result(xmlXPathCompiledEval(plan.compiled, page->xpath));
  if (result && result->type == XPATH_NODESET && result->nodesetval != nullptr) {
    xmlNodeSetPtr set = result->nodesetval;
    nodes.assign(set->nodeTab, set->nodeTab + set->nodeNr);
  }
  return nodes;
}

xmlNodePtr root_of(const document& doc) {
  if (!doc.page || doc.page->doc == nullptr) return nullptr;
  return xmlDocGetRootElement(doc.page->doc);
}

// The text that a text or attribute node yields; nothing for other nodes.
std::optional<std::string> text_of(xmlNodePtr node) {
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    return std::string(node->content == nullptr ? ""
                                                : reinterpret_cast<const char*>(node->content));
  }
  if (node->type == XML_ATTRIBUTE_NODE) {
    xmlNodePtr child = node->children;
    if (child != nullptr && child->next == nullptr && child->type == XML_TEXT_NODE) {
      return std::string(child->content == nullptr ? ""
                                                   : reinterpret_cast<const char*>(child->content));
    }
    xmlChar* value = xmlNodeGetContent(node);
    std::string text(value == nullptr ? "" : reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
  }
  return std::nullopt;
}

std::vector<std::string> texts_of(const node_list& nodes) {
  std::vector<std::string> out;
  out.reserve(nodes.size());
  for (xmlNodePtr node : nodes) {
    if (auto text = text_of(node)) out.push_back(std::move(*text));
  }
  return out;
}

std::optional<std::string> first_text_of(const node_list& nodes) {
  for (xmlNodePtr node : nodes) {
    if (auto text = text_of(node)) return text;
  }
  return std::nullopt;
}

std::vector<element> elements_of(parsed_page* page, const node_list& nodes) {
  std::vector<element> out;
  out.reserve(nodes.size());
  for (xmlNodePtr node : nodes) {
    if (node->type == XML_ELEMENT_NODE) out.push_back({page, node});
  }
  return out;
}

// Parses as UTF-8 whatever the page declares, with no network access and
// no reports, and without registering "id" attributes as IDs: no query looks
// a node up by ID, and the result pages repeat one id per book, each repeat
// costing a failed hash insertion and (before libxml2 2.12) a formatted
// error report, about 5% of the parse of such a page.
xmlDocPtr read_html(std::string_view text) {
  constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                           HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;
  htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
  if (ctxt == nullptr) return nullptr;
    // No parse option asks the HTML parser for this; the context's field,
    // marked deprecated by newer libxml2 but still read by its tree builder
    // (2.15 included), does. htmlCtxtReadMemory resets the context but leaves
    // the field as it is.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  ctxt->loadsubset |= XML_SKIP_IDS;
#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif
  xmlDocPtr doc = htmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr,
                                     "UTF-8", kOptions);
  htmlFreeParserCtxt(ctxt);
  return doc;
}

// Line ends as HTML reads them: CR LF and a lone CR become LF, as browsers
// and newer libxml2 (2.15) do. libxml2 2.9 keeps the CR, which a terminal
// takes as a return to the start of the line. `text` itself when it has no
// CR, else the text rewritten into `buffer`.
std::string_view with_lf_line_ends(std::string_view text, std::string& buffer) {
  size_t cr = text.find('\r');
  if (cr == std::string_view::npos) return text;
  buffer.reserve(text.size());
  size_t from = 0;
  while (cr != std::string_view::npos) {
    buffer.append(text.substr(from, cr - from));
    buffer += '\n';
    from = cr + 1;
    if (from < text.size() && text[from] == '\n') ++from;
    cr = text.find('\r', from);
  }
  buffer.append(text.substr(from));
  return buffer;
}

// Content after "</html>": libxml2 2.9 puts it inside the root element,
// newer versions (2.15) into further top-level nodes, which queries from the
// root would miss. Browsers show it. Moved into the root, it is found
// whichever version parsed the page.
void adopt_trailing_nodes(xmlDocPtr doc) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr) return;
  for (xmlNodePtr node = root->next; node != nullptr;) {
    xmlNodePtr next = node->next;
    xmlUnlinkNode(node);
    xmlAddChild(root, node);  // may merge a text node into the one before
    node = next;
  }
}

}  // namespace

document parse(std::string_view text) {
  auto page = std::make_shared<parsed_page>();
  if (!text.empty() && text.size() <= INT_MAX) {
    silence_libxml2();
    std::string buffer;
    page->doc = read_html(with_lf_line_ends(text, buffer));
    if (page->doc != nullptr) adopt_trailing_nodes(page->doc);
  }
  if (page->doc != nullptr && xmlDocGetRootElement(page->doc) != nullptr) {
    page->xpath = xmlXPathNewContext(page->doc);
    if (page->xpath != nullptr) page->xpath->error = ignore_error;
  }
  return document{std::move(page)};
}

std::vector<std::string> query_texts(const document& doc, std::string_view xpath) {
  return texts_of(evaluate(doc.page.get(), root_of(doc), xpath));
}

std::vector<std::string> query_texts(element context, std::string_view xpath) {
  return texts_of(evaluate(context.page, static_cast<xmlNodePtr>(context.node), xpath));
}

std::vector<element> query_elements(const document& doc, std::string_view xpath) {
  return elements_of(doc.page.get(), evaluate(doc.page.get(), root_of(doc), xpath));
}

std::vector<element> query_elements(element context, std::string_view xpath) {
  return elements_of(context.page,
                     evaluate(context.page, static_cast<xmlNodePtr>(context.node), xpath));
}

std::optional<std::string> first_text(const document& doc, std::string_view xpath) {
  return first_text_of(evaluate(doc.page.get(), root_of(doc), xpath));
}

std::optional<std::string> first_text(element context, std::string_view xpath) {
  return first_text_of(evaluate(context.page, static_cast<xmlNodePtr>(context.node), xpath));
}

}  // namespace velmarra
