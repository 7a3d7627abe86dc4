#include "settings.h"

#include <curl/curl.h>

#include <CLI/CLI.hpp>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <system_error>

#include "console/text.h"
#include "site/fetch.h"

namespace velmarra {

run_settings settings;

namespace {

namespace fs = std::filesystem;

// The settings a user can give, with their option, variable and file key.
struct setting_key {
  const char* key;
  const char* option;
  const char* variable;
};
enum key_index { kSite, kCaBundle, kProxy, kDownloadDir, kKeyCount };
constexpr std::array<setting_key, kKeyCount> kKeys = {{
    {"site", "--site", "VELMARRA_SITE"},
    {"ca-bundle", "--ca-bundle", "VELMARRA_CA_BUNDLE"},
    {"proxy", "--proxy", "VELMARRA_PROXY"},
    {"download-dir", "--download-dir", "VELMARRA_DOWNLOAD_DIR"},
}};

// A value a user gave, and where: "--site", "VELMARRA_SITE" or "FILE:LINE".
// Paths from a settings file are taken relative to the file's folder.
struct given_value {
  std::string text;
  std::string origin;
  fs::path relative_to;
};

// A bad setting, as the line that reports it.
struct bad_setting {
  std::string line;
};

// The one line that reports a bad setting. What it quotes (file names,
// option names, keys, arguments) may hold anything: control characters (C0,
// DEL, C1) become U+FFFD, so that it stays one line and sends nothing to the
// terminal.
bad_setting bad(const std::string& origin, const std::string& problem) {
  std::string text = to_utf8((origin.empty() ? "" : origin + ": ") + problem);
  std::string line = "velmarra: ";
  line.reserve(line.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (b < 0x20 || b == 0x7F || c1) {
      line += "\xEF\xBF\xBD";  // U+FFFD
      if (c1) ++i;
    } else {
      line += text[i];
    }
  }
  return {line};
}

// Whether a text the user gave may be quoted in an error line: not when it
// could be (part of) an address with a password in it.
bool quotable(std::string_view text) {
  return text.find_first_of(" \t:@") == std::string_view::npos;
}

fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const fs::path& path) {
  std::u8string u8 = path.u8string();
  return {u8.begin(), u8.end()};
}

std::string system_message(const std::error_code& error) {
  // The platform's own short text of what went wrong.
  return error.message();
}

std::string_view trim_blanks(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool has_blank_or_control(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return true;
  }
  return false;
}

struct url_deleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The part `what` of a parsed address; empty when it has none.
std::string url_part(CURLU* url, CURLUPart what) {
  char* part = nullptr;
  if (curl_url_get(url, what, &part, 0) != CURLUE_OK || part == nullptr) return {};
  std::string text = part;
  curl_free(part);
  return text;
}

// A checked site address, or why it is refused.
struct site_check {
  std::string address;
  const char* problem = nullptr;
};

constexpr const char* kBadSite =
    "站点地址无效(应为 http:// 或 https:// 开头、带主机名、不带查询和片段的地址)";
constexpr const char* kBadPort = "站点地址的端口无效(应为 1 到 65535)";

// An absolute http or https address with a host, maybe a port (1-65535) and
// a path, and nothing else; returned without its trailing "/".
site_check site_address(std::string_view text) {
  if (has_blank_or_control(text) || text.find_first_of("?#") != std::string_view::npos) {
    return {{}, kBadSite};
  }
  std::string full(text);
  std::unique_ptr<CURLU, url_deleter> url(curl_url());
  if (!url) return {{}, kBadSite};
  CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, full.c_str(), 0);
  if (parsed == CURLUE_BAD_PORT_NUMBER) return {{}, kBadPort};
  if (parsed != CURLUE_OK) return {{}, kBadSite};
  std::string scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return {{}, kBadSite};
  if (url_part(url.get(), CURLUPART_HOST).empty()) return {{}, kBadSite};
  if (!url_part(url.get(), CURLUPART_USER).empty()) return {{}, kBadSite};
  // curl takes "https:/host" and "https:host" too; only "scheme://" is one.
  if (full.find("://") != scheme.size()) return {{}, kBadSite};
  // curl takes port 0, and some versions larger numbers than a port can be.
  if (std::string port = url_part(url.get(), CURLUPART_PORT); !port.empty()) {
    if (port.size() > 5 || std::stoul(port) < 1 || std::stoul(port) > 65535) {
      return {{}, kBadPort};
    }
  }
  while (full.back() == '/') full.pop_back();
  return {full, nullptr};
}

// A proxy address in one of the forms libcurl takes, or "none".
bool proxy_address(std::string_view text) {
  if (iequals(text, "none")) return true;
  if (has_blank_or_control(text) || text.find_first_of("?#") != std::string_view::npos) {
    return false;
  }
  std::string full(text);
  size_t scheme_end = full.find("://");
  if (scheme_end != std::string::npos) {
    static constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks4",
                                                                 "socks4a", "socks5", "socks5h"};
    std::string_view scheme = std::string_view(full).substr(0, scheme_end);
    bool known = false;
    for (auto s : kSchemes) known = known || iequals(scheme, s);
    if (!known) return false;
  }
  std::unique_ptr<CURLU, url_deleter> url(curl_url());
  unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_DEFAULT_SCHEME;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, full.c_str(), flags) != CURLUE_OK) {
    return false;
  }
  std::string path = url_part(url.get(), CURLUPART_PATH);
  return !url_part(url.get(), CURLUPART_HOST).empty() && (path.empty() || path == "/");
}

std::optional<bad_setting> check_readable_file(const fs::path& path, const std::string& origin) {
  file_head head = read_file_head(path_text(path), 0);
  if (head.folder) return bad(origin, "无法读取证书文件 " + path_text(path) + ":这是一个目录");
  if (head.error) {
    return bad(origin, "无法读取证书文件 " + path_text(path) + ":" + system_message(head.error));
  }
  return std::nullopt;
}

// Makes `dir` with its parents when missing and checks that a file can be
// written in it.
std::optional<bad_setting> prepare_download_dir(const fs::path& dir, const std::string& origin) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error || !fs::is_directory(dir)) {
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return bad(origin, "无法创建下载目录 " + path_text(dir) + ":" + system_message(error));
  }
  std::random_device random;
  fs::path probe = dir / (".velmarra-" + std::to_string(random()) + ".tmp");
  bool written = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    written = out && (out << 'x') && out.flush();
  }
  int saved = errno;
  fs::remove(probe, error);
  if (!written) {
    error = std::error_code(saved, std::generic_category());
    return bad(origin, "下载目录不可写 " + path_text(dir) + ":" + system_message(error));
  }
  return std::nullopt;
}

// The most of a settings file that is read; a longer one is refused.
constexpr size_t kSettingsFileLimit = size_t{64} * 1024;

// Whether reading a settings file found nothing there to read.
bool missing_file(const file_head& head) {
  return !head.folder && (head.error == std::errc::no_such_file_or_directory ||
                          head.error == std::errc::not_a_directory);
}

// Reads the settings file `name` (which is there) into `values` (a later
// line overrides an earlier one).
std::optional<bad_setting> read_settings_file(
    const std::string& name, const file_head& head,
    std::array<std::optional<given_value>, kKeyCount>& values) {
  if (head.folder) return bad("", "无法读取设置文件 " + name + ":这是一个目录");
  if (head.error) {
    return bad("", "无法读取设置文件 " + name + ":" + system_message(head.error));
  }
  if (head.longer) return bad("", "设置文件太大 " + name + "(最多 64 KiB)");
  fs::path file = utf8_path(name);
  std::string_view text = head.bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_blanks(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    std::string origin = name + ":" + std::to_string(line_number);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      return bad(origin, "应为 \"键 = 值\" 形式的设置行");
    }
    std::string_view key = trim_blanks(line.substr(0, eq));
    std::string_view value = trim_blanks(line.substr(eq + 1));
    size_t index = 0;
    while (index < kKeyCount && key != kKeys[index].key) ++index;
    if (index == kKeyCount) {
      std::string named = quotable(key) ? " \"" + std::string(key) + "\"" : "";
      return bad(origin,
                 "未知的设置项" + named + "(可用的有 site、ca-bundle、proxy、download-dir)");
    }
    if (value.empty()) {
      values[index].reset();
    } else {
      values[index] = given_value{std::string(value), origin, file.parent_path()};
    }
  }
  return std::nullopt;
}

std::string help_text() {
  std::string files;
  for (const auto& f : default_settings_files()) files += "  " + f + "\n";
  return "用法: velmarra [选项]\n"
         "\n"
         "在终端里浏览小说下载站:分类、最新列表、排行、按书名搜索、书籍详情和下载链接。\n"
         "\n"
         "选项:\n"
         "  --site URL           站点地址(http:// 或 https:// 开头),网站换了地址时设置\n"
         "  --ca-bundle FILE     信任的根证书文件(PEM 格式);不设置时使用系统的证书库\n"
         "  --proxy URL          代理地址(http、https、socks4、socks4a、socks5、socks5h),\n"
         "                       none 表示直接连接、不用任何代理\n"
         "  --download-dir DIR   把选中的下载保存到这个目录,而不是交给浏览器打开\n"
         "  --settings FILE      读取这个设置文件\n"
         "  -h, --help           显示本说明并退出\n"
         "  -V, --version        显示版本并退出\n"
         "\n"
         "这些设置也可以用环境变量给出(VELMARRA_SITE、VELMARRA_CA_BUNDLE、VELMARRA_PROXY、\n"
         "VELMARRA_DOWNLOAD_DIR、VELMARRA_SETTINGS),或写在设置文件里,每行一项,\n"
         "如 \"site = https://example.com\"(以 # 或 ; 开头的行是注释)。\n"
         "优先顺序:命令行选项、环境变量、设置文件、内置的默认值。\n"
         "未设置代理时使用 https_proxy、http_proxy、all_proxy、no_proxy 环境变量"
         "(Windows 上再看系统代理)。\n"
         "\n"
         "默认的设置文件(找到的第一个):\n" +
         files;
}

std::string version_text() {
  return std::string("Velmarra小说下载器 v") + VELMARRA_VERSION + "\n" + curl_version() + "\n";
}

// The option whose value is missing, named by CLI11's message.
std::string option_in(const std::string& message) {
  for (const auto& k : kKeys) {
    if (message.find(k.option) != std::string::npos) return k.option;
  }
  if (message.find("--settings") != std::string::npos) return "--settings";
  return {};
}

}  // namespace

settings_outcome read_settings(const std::vector<std::string>& args,
                               const build_defaults& defaults) {
  settings_outcome outcome;
  auto fail = [&outcome](const bad_setting& b) {
    outcome.exit_status = 2;
    outcome.error = b.line + "\n";
    return outcome;
  };

  // The command line.
  CLI::App app;
  app.set_help_flag();
  app.allow_extras();
  bool help = false;
  bool version = false;
  app.add_flag("-h,--help", help);
  app.add_flag("-V,--version", version);
  std::array<std::optional<std::string>, kKeyCount> options;
  for (size_t i = 0; i < kKeyCount; ++i) {
    app.add_option(kKeys[i].option, options[i])
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  std::optional<std::string> settings_file;
  app.add_option("--settings", settings_file)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::string option = option_in(e.what());
    return fail(bad("", option.empty() ? "选项缺少值" : "选项 " + option + " 缺少值"));
  }
  for (const auto& extra : app.remaining()) {
    if (extra.starts_with("-")) {
      std::string option = extra.substr(0, extra.find('='));
      if (!quotable(option)) return fail(bad("", "未知的选项(见 --help)"));
      return fail(bad("", "未知的选项 " + option + "(见 --help)"));
    }
    if (!quotable(extra)) return fail(bad("", "多余的参数(velmarra 不接受参数,见 --help)"));
    return fail(bad("", "多余的参数 " + extra + "(velmarra 不接受参数,见 --help)"));
  }
  if (help) {
    outcome.exit_status = 0;
    outcome.output = help_text();
    return outcome;
  }
  if (version) {
    outcome.exit_status = 0;
    outcome.output = version_text();
    return outcome;
  }
  for (size_t i = 0; i < kKeyCount; ++i) {
    if (options[i] && options[i]->empty()) {
      return fail(bad("", std::string("选项 ") + kKeys[i].option + " 缺少值"));
    }
  }
  if (settings_file && settings_file->empty()) return fail(bad("", "选项 --settings 缺少值"));

  // The settings file, then the environment and the command line over it.
  std::array<std::optional<given_value>, kKeyCount> given;
  std::string named_file =
      settings_file ? *settings_file : environment_variable("VELMARRA_SETTINGS");
  if (!named_file.empty()) {
    file_head head = read_file_head(named_file, kSettingsFileLimit);
    if (missing_file(head)) {
      return fail(
          bad(settings_file ? "--settings" : "VELMARRA_SETTINGS", "设置文件不存在:" + named_file));
    }
    if (auto problem = read_settings_file(named_file, head, given)) return fail(*problem);
  } else {
    // The first default file that is there; one that is there but can't be
    // read is as bad as a named one.
    for (const auto& name : default_settings_files()) {
      file_head head = read_file_head(name, kSettingsFileLimit);
      if (missing_file(head)) continue;
      if (auto problem = read_settings_file(name, head, given)) return fail(*problem);
      break;
    }
  }
  for (size_t i = 0; i < kKeyCount; ++i) {
    if (options[i]) {
      given[i] = given_value{*options[i], kKeys[i].option, {}};
    } else if (std::string value = environment_variable(kKeys[i].variable); !value.empty()) {
      given[i] = given_value{value, kKeys[i].variable, {}};
    }
  }

  // Check what was given; the build defaults stand as they are.
  std::string site = defaults.site;
  run_settings chosen;
  chosen.ca_bundle = defaults.ca_bundle;
  if (const auto& v = given[kSite]) {
    // The value itself is never quoted: it may hold a password.
    site_check address = site_address(v->text);
    if (address.problem != nullptr) return fail(bad(v->origin, address.problem));
    site = address.address;
  }
  auto path_of = [](const given_value& v) {
    fs::path p = utf8_path(v.text);
    return p.is_relative() && !v.relative_to.empty() ? v.relative_to / p : p;
  };
  if (const auto& v = given[kCaBundle]) {
    fs::path file = path_of(*v);
    if (auto problem = check_readable_file(file, v->origin)) return fail(*problem);
    chosen.ca_bundle = path_text(file);
  }
  if (const auto& v = given[kProxy]) {
    if (!proxy_address(v->text)) {
      return fail(bad(v->origin,
                      "代理地址无效(应为 http、https、socks4、socks4a、socks5 或 socks5h "
                      "开头的地址,如 http://127.0.0.1:8080,或 none)"));
    }
    chosen.proxy = iequals(v->text, "none") ? "none" : v->text;
  } else {
    static constexpr std::array<const char*, 5> kProxyVariables = {
        "https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"};
    bool from_environment = false;
    for (const char* name : kProxyVariables) {
      from_environment = from_environment || !environment_variable(name).empty();
    }
    if (!from_environment) {
      proxy_choice system = system_proxy();
      chosen.proxy = system.proxy;
      chosen.no_proxy = system.no_proxy;
    }
  }
  if (const auto& v = given[kDownloadDir]) {
    fs::path dir = path_of(*v);
    if (auto problem = prepare_download_dir(dir, v->origin)) return fail(*problem);
    chosen.download_dir = path_text(dir);
  }

  base_url = site;
  settings = chosen;
  return outcome;
}

proxy_choice proxy_from_system(std::string_view server, std::string_view bypass) {
  // The proxy for https, else for http, else one for every protocol, else a
  // SOCKS proxy (SOCKS version 4 in these settings).
  std::array<std::string, 4> by_protocol;  // https, http, all, socks
  size_t pos = 0;
  while (pos <= server.size()) {
    size_t end = server.find(';', pos);
    if (end == std::string_view::npos) end = server.size();
    std::string_view entry = trim_blanks(server.substr(pos, end - pos));
    pos = end + 1;
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    std::string_view address = eq == std::string_view::npos ? entry : entry.substr(eq + 1);
    if (address.empty()) continue;
    size_t slot = 2;
    if (eq != std::string_view::npos) {
      std::string_view protocol = entry.substr(0, eq);
      if (iequals(protocol, "https")) {
        slot = 0;
      } else if (iequals(protocol, "http")) {
        slot = 1;
      } else if (iequals(protocol, "socks")) {
        slot = 3;
      } else {
        continue;  // ftp= and the like
      }
    }
    bool has_scheme = address.find("://") != std::string_view::npos;
    by_protocol[slot] = has_scheme ? std::string(address)
                                   : (slot == 3 ? "socks4://" : "http://") + std::string(address);
  }
  proxy_choice choice;
  for (const auto& p : by_protocol) {
    if (!p.empty()) {
      choice.proxy = p;
      break;
    }
  }
  if (choice.proxy.empty()) return choice;

  // Bypass patterns: host names, addresses, "*.domain" and numeric prefixes
  // like "10.*" or "192.168.*" have libcurl forms; "<local>" (names without
  // a dot) has none beyond the loopback names.
  std::vector<std::string> hosts;
  pos = 0;
  while (pos <= bypass.size()) {
    size_t end = bypass.find_first_of(";, ", pos);
    if (end == std::string_view::npos) end = bypass.size();
    std::string_view item = bypass.substr(pos, end - pos);
    pos = end + 1;
    if (item.empty()) continue;
    if (iequals(item, "<local>")) {
      hosts.insert(hosts.end(), {"localhost", "127.0.0.1", "::1"});
    } else if (item == "*") {
      hosts.emplace_back("*");
    } else if (item.starts_with("*.") && item.find('*', 1) == std::string_view::npos) {
      hosts.emplace_back(item.substr(1));
    } else if (item.find('*') == std::string_view::npos) {
      hosts.emplace_back(item);
    } else if (item.ends_with(".*")) {
      std::string_view prefix = item.substr(0, item.size() - 2);
      int octets = 1;
      bool numeric = !prefix.empty();
      for (char c : prefix) {
        if (c == '.') {
          ++octets;
        } else if (c < '0' || c > '9') {
          numeric = false;
        }
      }
      if (numeric && octets <= 3) {
        std::string cidr(prefix);
        for (int i = octets; i < 4; ++i) cidr += ".0";
        hosts.push_back(cidr + "/" + std::to_string(octets * 8));
      }
    }
  }
  for (const auto& h : hosts) {
    if (!choice.no_proxy.empty()) choice.no_proxy += ',';
    choice.no_proxy += h;
  }
  return choice;
}

}  // namespace velmarra
