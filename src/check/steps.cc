#include "check/steps.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "pages/address.h"
#include "pages/book.h"
#include "pages/download.h"
#include "pages/home.h"
#include "pages/latest.h"
#include "pages/list.h"
#include "pages/rank.h"
#include "settings/checks.h"
#include "settings/platform.h"
#include "site/document.h"
#include "site/engine.h"
#include "site/probe.h"

namespace velmarra {
namespace {

// Requests the diagnosis may make in all, each redirect counting as one.
constexpr long kRequestBudget = 8;

// The steps after the settings, in their order: the way to the site, then
// the pages from the home page on.
constexpr size_t kHomeStep = 3;  // the index of "home"
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kLaterSteps = {{
    {"resolve", "域名解析"},
    {"connect", "连接"},
    {"tls", "安全连接"},
    {"home", "首页"},
    {"categories", "首页分类"},
    {"latest", "最新列表"},
    {"list", "分类列表"},
    {"rank", "排行榜"},
    {"book", "书籍详情"},
    {"download", "下载页"},
    {"search", "搜索"},
}};

constexpr std::string_view kPageChanged = "页面结构可能已改变:";
constexpr std::string_view kUpdateAdvice = "站点的页面已改版,需要更新本程序才能读取";

// `address` with its user name and password, if any, shown as "***":
// everything between "://" (the start when there is none) and the last "@",
// which is where the host begins. A password may hold "/", "?", "#" and "@"
// as they are; such an address does not parse, and a parser would end the
// user part at the first of them, so the text is not parsed here.
std::string without_credentials(const std::string& address) {
  const size_t scheme = address.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t at = address.rfind('@');
  if (at == std::string::npos || at < start) return address;
  return address.substr(0, start) + "***" + address.substr(at);
}

std::string origin_text(const value_origin& origin) {
  switch (origin.kind) {
    case origin_kind::option:
      return "命令行选项 " + origin.name;
    case origin_kind::variable:
      return "环境变量 " + origin.name;
    case origin_kind::file:
      return "设置文件 " + origin.name;
    case origin_kind::system:
      return "系统代理设置";
    case origin_kind::build:
      return "内置默认值";
    case origin_kind::none:
      break;
  }
  return {};
}

std::string settings_detail(const run_settings& s) {
  const auto& origins = s.origins;
  std::string text =
      "站点 " + without_credentials(s.site) + "(来自" + origin_text(origins[setting_site]) + ")";
  // The proxy that the site's pages go through: the one the settings name
  // (or the system's), unless its bypass list names the site; else the
  // standard variable for the site's scheme, unless no_proxy names it.
  text += ";代理 ";
  if (s.network.proxy == "none") {
    text += "不使用(none)(来自" + origin_text(origins[setting_proxy]) + ")";
  } else if (const proxy_use proxy = proxy_for(s.network, s.site); proxy.address.empty()) {
    text += "无";
  } else {
    const std::string from =
        proxy.variable.empty() ? origin_text(origins[setting_proxy]) : "环境变量 " + proxy.variable;
    text += without_credentials(proxy.address) + "(来自" + from + ")";
  }
  text += ";证书 ";
  if (s.network.ca_bundle.empty()) {
    text += "系统的证书";
  } else {
    text += s.network.ca_bundle + "(来自" + origin_text(origins[setting_ca_bundle]) + ")";
  }
  if (!s.download_dir.empty()) {
    text +=
        ";下载目录 " + s.download_dir + "(来自" + origin_text(origins[setting_download_dir]) + ")";
  }
  return text;
}

long long milliseconds(long long us) { return (std::max(us, 0LL) + 500) / 1000; }

// The part of `to` after `from`, in milliseconds; none when either is
// unknown or `to` was not reached.
std::optional<long long> span_ms(const std::optional<long long>& from,
                                 const std::optional<long long>& to) {
  if (!from || !to || *to < *from) return std::nullopt;
  return milliseconds(*to - *from);
}

// A page's own time: its request and answer, without the name look-up,
// connection and handshake that came before on a new connection.
std::optional<long long> page_ms(const probe_result& r) {
  return span_ms(r.pretransfer_us.value_or(0), r.total_us);
}

// What to do about the answer `r`.
std::string status_advice(const probe_result& r, bool home) {
  const long status = r.status;
  if (status == 429) {
    const std::string when =
        r.retry_after_s ? "请 " + std::to_string(*r.retry_after_s) + " 秒后再试" : "请稍后再试";
    return "站点限制了访问的频率:" + when + ";命令要发出许多请求时,用 wait 设置" +
           "两个请求之间的秒数(如 --wait 2,或设置文件里 wait = 2)";
  }
  if (status == 403 || status == 503) {
    return "站点拒绝或限制了本程序的访问:请稍后再试,或先用浏览器打开站点";
  }
  if (status == 404 && home) return "设置的站点地址有误:请检查 site 设置";
  if (status >= 500) return "站点出错:请稍后再试";
  return "站点的页面已改变或暂时不可用:请稍后再试;如一直如此,需要更新本程序";
}

// The failure of a transfer that got as far as an answer, or broke after
// the connection: its detail and advice.
void transfer_failure(step& s, const probe_result& r, const std::string& address, bool home) {
  s.result = mark::fail;
  const std::string where = without_credentials(address);
  switch (r.failure) {
    case probe_failure::none:
      s.detail = "请求出错,状态 " + std::to_string(r.status);
      if (r.status == 429 && r.retry_after_s) {
        s.detail += "(Retry-After: " + std::to_string(*r.retry_after_s) + " 秒)";
      }
      s.detail += ":" + where;
      s.advice = status_advice(r, home);
      return;
    case probe_failure::too_large:
      s.detail = "页面过大(" + r.curl_text + "):" + where;
      s.advice = "这可能不是站点的页面:请检查 site 设置";
      return;
    case probe_failure::redirects:
      s.detail = "重定向太多(" + r.curl_text + "):" + where;
      s.advice = "请检查 site 设置,或先用浏览器打开站点看它迁往了哪里";
      return;
    default:
      s.detail = "请求出错(" + r.curl_text + "):" + where;
      s.advice = "请稍后再试;如一直如此,检查网络和 proxy 设置";
      return;
  }
}

// Where the diagnosis stands: its steps so far and the requests it made.
struct walk {
  std::vector<step> steps;
  long requests = 0;
  fetch_options limits;
  // What the requests go through; none when nothing is fetched.
  transfer_engine* engine = nullptr;

  step& add(std::string_view id, std::string_view name) {
    step& s = steps.emplace_back();
    s.id = id;
    s.name = name;
    return s;
  }
  // Skips the step `id` for `why`.
  void skip(std::string_view id, std::string_view name, const std::string& why) {
    add(id, name).detail = why;
  }
  // Fetches `address` if the request budget allows it, following only as
  // many redirects as it has requests left, and counts what it took; none
  // when the budget is spent.
  std::optional<probe_result> fetch(const std::string& url, const query_params& query = {}) {
    if (requests >= kRequestBudget) return std::nullopt;
    fetch_options options = limits;
    options.max_redirects = std::min(options.max_redirects, kRequestBudget - requests - 1);
    probe_result r = probe(*engine, url, query, options);
    requests += 1 + std::max(r.redirects, 0L);
    return r;
  }
};

std::string budget_spent() {
  return "已用完本次检查的 " + std::to_string(kRequestBudget) + " 次请求";
}

// Fetches a page for the step `id` and reads it with `read`, which fills in
// the step's detail and says whether it found what it should. Returns
// whether the page was read so.
template <typename Read>
bool page_step(walk& w, std::string_view id, std::string_view name, const std::string& url,
               const query_params& query, Read read) {
  std::optional<probe_result> r = w.fetch(url, query);
  // A redirect that the budget did not let it follow leaves the page unread
  // for want of requests, not for a fault of the site's.
  if (!r || (r->failure == probe_failure::redirects && w.requests >= kRequestBudget)) {
    w.skip(id, name, budget_spent());
    return false;
  }
  step& s = w.add(id, name);
  s.ms = page_ms(*r);
  const std::string address = url + query_string(query);
  if (r->failure != probe_failure::none || r->status != 200) {
    transfer_failure(s, *r, address, false);
    return false;
  }
  const document page = parse(r->body);
  if (!read(page, s)) {
    s.result = mark::fail;
    s.detail = std::string(kPageChanged) + without_credentials(address);
    s.advice = kUpdateAdvice;
    return false;
  }
  s.result = mark::pass;
  return true;
}

std::string count_of(size_t n, std::string_view unit) {
  return std::to_string(n) + " " + std::string(unit);
}

void connection_steps(walk& w, const probe_result& home, const std::string& site) {
  const std::string host = host_of(site);
  const bool https = origin_of(site).starts_with("https:");
  const std::string proxy = without_credentials(home.proxy);
  const bool proxied = !home.proxy.empty();
  const std::string unreached = "未能连接站点";

  // Name look-up.
  if (home.failure == probe_failure::resolve_host || home.failure == probe_failure::resolve_proxy) {
    step& s = w.add("resolve", "域名解析");
    s.result = mark::fail;
    if (home.failure == probe_failure::resolve_host) {
      s.detail = "找不到 " + host + " 的地址(" + home.curl_text + ")";
      s.advice =
          "站点可能已迁往别的地址:请设置 site 为新地址;或者网络屏蔽了它:请设置 proxy 使用代理";
    } else {
      s.detail = "找不到代理 " + proxy + " 的地址(" + home.curl_text + ")";
      s.advice = "请检查 proxy 设置中的代理地址,或把 proxy 设为 none 直接连接";
    }
    w.skip("connect", "连接", "域名未能解析");
    if (https) w.skip("tls", "安全连接", "域名未能解析");
    return;
  }
  if (is_ip_address(host)) {
    w.skip("resolve", "域名解析", host + " 是 IP 地址,无需解析");
  } else if (proxied && home.proxy_resolves_names) {
    w.skip("resolve", "域名解析", "由代理 " + proxy + " 解析");
  } else {
    step& s = w.add("resolve", "域名解析");
    s.result = mark::pass;
    s.detail = host + " → " + (home.primary_ip.empty() ? "地址未知" : home.primary_ip);
    if (proxied) s.detail = host + " 已解析(经代理 " + proxy + " 连接)";
    s.ms = span_ms(std::optional<long long>(0), home.name_lookup_us);
  }

  // Connection.
  step& c = w.add("connect", "连接");
  const probe_failure f = home.failure;
  if (f == probe_failure::connect || f == probe_failure::proxy_connect ||
      f == probe_failure::proxy) {
    c.result = mark::fail;
    if (f == probe_failure::connect) {
      c.detail = "无法连接 " + origin_of(site) + "(" + home.curl_text + ")";
      c.advice = "站点可能已关闭或被屏蔽:请稍后再试,或设置 proxy 使用代理";
      // A port of one's own choosing is the likelier fault.
      if (const std::string port = port_of(site); !port.empty() && home.refused) {
        c.advice = "端口 " + port +
                   " 上没有服务接受连接:请检查 site 设置里的端口是否正确;"
                   "端口无误时,站点可能已关闭或被屏蔽:请稍后再试,或设置 proxy 使用代理";
      }
    } else if (f == probe_failure::proxy_connect) {
      c.detail = "无法连接代理 " + proxy + "(" + home.curl_text + ")";
      c.advice =
          "代理没有响应:请检查代理是否在运行、proxy 设置的地址和端口是否正确,"
          "或把 proxy 设为 none 直接连接";
    } else {
      c.detail = "代理 " + proxy + " 没有转发请求(" + home.curl_text + ")";
      c.advice = "请检查代理的设置,或换用别的代理";
    }
    if (https) w.skip("tls", "安全连接", unreached);
    return;
  }
  c.result = mark::pass;
  c.detail = "已连接 " + (home.primary_ip.empty() ? "地址未知" : home.primary_ip);
  if (proxied) c.detail = "已通过代理 " + proxy + " 连接(" + home.primary_ip + ")";
  c.ms = span_ms(home.name_lookup_us, home.connect_us);

  // TLS.
  if (!https) {
    w.skip("tls", "安全连接", "站点使用 http,不加密");
    return;
  }
  step& t = w.add("tls", "安全连接");
  if (f == probe_failure::tls_certificate || f == probe_failure::tls_handshake) {
    t.result = mark::fail;
    t.detail = (f == probe_failure::tls_certificate ? "证书不受信任(" : "安全连接未能建立(") +
               home.curl_text + ")";
    // Who issued the certificate names the software or proxy that inspects
    // HTTPS, when one does.
    if (const std::string issuer = unverified_issuer(*w.engine, site, w.limits); !issuer.empty()) {
      t.detail += ";网站证书的签发者:" + issuer;
    }
    t.advice =
        "代理或安全软件可能在检查 HTTPS:请把 ca-bundle 设为它的证书文件;"
        "若没有这类软件,网络可能在干扰连接:请设置 proxy 使用代理";
    return;
  }
  if (f == probe_failure::tls_stalled) {
    t.result = mark::fail;
    t.detail = "已连接,但安全连接的握手没有回应(" + home.curl_text + ")";
    t.advice =
        "这个地址上的服务可能不是 HTTPS:请检查 site 设置里的地址和端口(是否应为 http://);"
        "网络也可能在干扰 HTTPS 连接:请稍后再试,或设置 proxy 使用代理";
    return;
  }
  t.result = mark::pass;
  const auto known = [](const std::string& v) { return v.empty() ? std::string("未知") : v; };
  t.detail = "TLS 版本 " + known(home.tls_version) + ",证书" +
             (home.tls_verified ? (*home.tls_verified ? "已验证" : "未验证") : "验证结果未知") +
             ",签发者 " + known(home.issuer) + ",HTTP 版本 " + known(home.http_version);
  t.ms = span_ms(home.connect_us, home.tls_us);
}

bool connection_failed(probe_failure f) {
  switch (f) {
    case probe_failure::resolve_host:
    case probe_failure::resolve_proxy:
    case probe_failure::connect:
    case probe_failure::proxy_connect:
    case probe_failure::proxy:
    case probe_failure::tls_certificate:
    case probe_failure::tls_handshake:
    case probe_failure::tls_stalled:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<step> diagnose(const run_settings& settings, const fetch_options& limits) {
  transfer_engine engine(settings.network);
  walk w;
  w.limits = limits;
  w.engine = &engine;
  step& first = w.add("settings", "设置");
  first.result = mark::pass;
  first.detail = settings_detail(settings);

  const std::string site = home_address(settings.site);
  probe_result home = *w.fetch(site);
  connection_steps(w, home, site);
  if (connection_failed(home.failure)) {
    const std::string why =
        home.failure == probe_failure::resolve_host || home.failure == probe_failure::resolve_proxy
            ? "域名未能解析"
        : home.failure == probe_failure::tls_certificate ||
                home.failure == probe_failure::tls_handshake ||
                home.failure == probe_failure::tls_stalled
            ? "安全连接未能建立"
            : "未能连接站点";
    for (size_t i = kHomeStep; i < kLaterSteps.size(); ++i) {
      w.skip(kLaterSteps[i].first, kLaterSteps[i].second, why);
    }
    return w.steps;
  }

  // The home page.
  std::optional<document> home_page;
  {
    step& s = w.add("home", "首页");
    s.ms = page_ms(home);
    if (home.failure != probe_failure::none || home.status != 200) {
      transfer_failure(s, home, site, true);
    } else {
      home_page = parse(home.body);
      const std::string from = origin_of(site);
      const std::string to = origin_of(home.effective_url);
      if (!to.empty() && to != from) {
        s.result = mark::note;
        s.detail = "站点似乎已迁往 " + to;
        s.advice = "请把 site 设为 " + to;
      } else {
        s.result = mark::pass;
        s.detail = "状态 " + std::to_string(home.status) + "," + without_credentials(site);
      }
    }
  }

  // The categories, and the links to a sort list and the rank page.
  std::optional<std::string> sort_link;
  std::optional<std::string> rank_link;
  if (!home_page) {
    w.skip("categories", "首页分类", "首页未能读取");
  } else {
    step& s = w.add("categories", "首页分类");
    const std::vector<home_category> categories = home_categories(read_home(*home_page));
    size_t books = 0;
    std::vector<std::string> titles;
    for (const auto& c : categories) {
      books += c.books.size();
      titles.push_back(c.title);
      if (!c.more) continue;
      const more_kind kind = more_link_kind(*c.more);
      if (kind == more_kind::sort && !sort_link) sort_link = c.more;
      if (kind == more_kind::rank && !rank_link) rank_link = c.more;
    }
    if (categories.empty() || books == 0) {
      s.result = mark::fail;
      s.detail = std::string(kPageChanged) + without_credentials(site);
      s.advice = kUpdateAdvice;
    } else {
      s.result = mark::pass;
      std::string names;
      for (const auto& t : titles) names += (names.empty() ? "" : "、") + trim(t);
      s.detail =
          count_of(categories.size(), "个分类(") + names + "),书框里共 " + count_of(books, "本书");
    }
  }

  // The latest list, and its first book.
  std::optional<book_entry> first_book;
  page_step(w, "latest", "最新列表", latest_address(site), {}, [&](const document& page, step& s) {
    const std::vector<book_entry> books = read_latest(page);
    for (const auto& b : books) {
      if (b.link && !first_book) first_book = b;
    }
    if (books.empty()) return false;
    s.detail = count_of(books.size(), "本书");
    if (first_book) s.detail += ",第一本有链接的书:" + trim(first_book->label);
    return true;
  });

  if (!home_page) {
    w.skip("list", "分类列表", "首页未能读取");
  } else if (!sort_link) {
    w.skip("list", "分类列表", "首页没有分类列表的链接");
  } else {
    page_step(w, "list", "分类列表", sort_page_address(*sort_link, 1), {},
              [&](const document& page, step& s) {
                const size_t n = read_list(page).size();
                s.detail = count_of(n, "本书") + "(第 1 页)";
                return n > 0;
              });
  }

  if (!home_page) {
    w.skip("rank", "排行榜", "首页未能读取");
  } else if (!rank_link) {
    w.skip("rank", "排行榜", "首页没有排行榜的链接");
  } else {
    page_step(w, "rank", "排行榜", *rank_link, {}, [&](const document& page, step& s) {
      const rank_lists ranks = read_rank(page);
      constexpr std::array<std::string_view, rank_count> kNames = {"年度", "季度", "月度", "每周"};
      size_t all = 0;
      for (size_t i = 0; i < rank_count; ++i) {
        s.detail += (i == 0 ? "" : "、") + std::string(kNames[i]) + " " +
                    count_of(ranks.lists[i].size(), "本");
        all += ranks.lists[i].size();
      }
      return all > 0;
    });
  }

  // The first book of the latest list, its download page, and a search for
  // its title. The download files themselves are never fetched.
  std::optional<book_details> book;
  if (!first_book) {
    w.skip("book", "书籍详情", "最新列表没有可用的书");
  } else {
    page_step(w, "book", "书籍详情", book_address(*first_book->link, site), {},
              [&](const document& page, step& s) {
                book = read_book(page);
                if (trim(book->title).empty()) return false;
                s.detail = "《" + trim(book->title) + "》,大小 " +
                           (book->size.empty() ? "未知" : trim(book->size)) +
                           (book->description.empty() ? ",没有简介" : ",有简介");
                return true;
              });
    if (book && trim(book->title).empty()) book.reset();
  }
  if (!book) {
    w.skip("download", "下载页", "书籍详情未能读取");
  } else if (!book->download) {
    w.skip("download", "下载页", "书籍页没有下载链接");
  } else {
    page_step(w, "download", "下载页", download_page_address(*book->download, site), {},
              [&](const document& page, step& s) {
                const size_t n = read_download(page).size();
                s.detail = count_of(n, "个下载文件");
                return n > 0;
              });
  }
  if (!book) {
    w.skip("search", "搜索", "没有可搜索的书名");
  } else {
    const std::string title = trim(book->title);
    const page_address address = search_address(title, 1, site);
    page_step(w, "search", "搜索", address.url, address.query, [&](const document& page, step& s) {
      const size_t n = read_list(page).size();
      s.detail = "搜索《" + title + "》找到 " + count_of(n, "本书");
      return n > 0;
    });
  }
  return w.steps;
}

std::vector<step> refused_steps(const std::string& reason) {
  walk w;
  step& s = w.add("settings", "设置");
  s.result = mark::fail;
  s.detail = reason;
  s.advice = "请改正这项设置,再运行 velmarra check";
  for (const auto& [id, name] : kLaterSteps) w.skip(id, name, "设置有误");
  return w.steps;
}

}  // namespace velmarra
