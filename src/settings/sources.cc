#include <array>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "books/chapters.h"
#include "settings/checks.h"
#include "settings/platform.h"
#include "settings/settings.h"

namespace velmarra {
namespace {

namespace fs = std::filesystem;

// A path the user gave, from the settings file's folder when it is relative
// and came from one.
fs::path path_of(const given_value& v) {
  fs::path p = utf8_path(v.text);
  return p.is_relative() && !v.relative_to.empty() ? v.relative_to / p : p;
}

// How each setting's value is taken: the checks of its row.
std::optional<bad_setting> apply_site(const given_value& v, run_settings& chosen) {
  // The value itself is never quoted: it may hold a password.
  site_check address = site_address(v.text);
  if (address.problem != nullptr) return bad(v.origin.name, address.problem);
  chosen.site = address.address;
  return std::nullopt;
}

std::optional<bad_setting> apply_ca_bundle(const given_value& v, run_settings& chosen) {
  fs::path file = path_of(v);
  if (auto problem = check_ca_bundle(file, v.origin.name)) return problem;
  chosen.network.ca_bundle = path_text(file);
  return std::nullopt;
}

std::optional<bad_setting> apply_proxy(const given_value& v, run_settings& chosen) {
  if (!proxy_address(v.text)) {
    return bad(v.origin.name,
               "代理地址无效(应为带主机和端口、以 http、https、socks4、socks4a、"
               "socks5 或 socks5h 开头的地址,如 http://127.0.0.1:8080,或 none)");
  }
  chosen.network.proxy = iequals(v.text, "none") ? "none" : v.text;
  return std::nullopt;
}

std::optional<bad_setting> apply_download_dir(const given_value& v, run_settings& chosen) {
  fs::path dir = path_of(v);
  if (auto problem = prepare_download_dir(dir, v.origin.name)) return problem;
  chosen.download_dir = path_text(dir);
  return std::nullopt;
}

std::optional<bad_setting> apply_parallel(const given_value& v, run_settings& chosen) {
  const std::string_view t = v.text;
  const int n =
      t.empty() || t.size() > 2 || t.find_first_not_of("0123456789") != std::string_view::npos
          ? 0
          : std::stoi(v.text);
  if (n < 1 || n > 16) return bad(v.origin.name, "同时进行的下载数应为 1 到 16 的整数");
  chosen.parallel = n;
  return std::nullopt;
}

// Seconds as ASCII digits with at most three after a ".", 0 to 60.
std::optional<bad_setting> apply_wait(const given_value& v, run_settings& chosen) {
  const std::string_view t = v.text;
  const size_t dot = t.find('.');
  const std::string_view whole = t.substr(0, dot);
  const std::string_view part = dot == std::string_view::npos ? "" : t.substr(dot + 1);
  const bool digits = !whole.empty() && whole.size() <= 2 &&
                      whole.find_first_not_of("0123456789") == std::string_view::npos &&
                      part.size() <= 3 &&
                      part.find_first_not_of("0123456789") == std::string_view::npos &&
                      (dot == std::string_view::npos || !part.empty());
  long ms = 0;
  if (digits) {
    for (char c : whole) ms = ms * 10 + (c - '0');
    ms *= 1000;
    long scale = 100;
    for (char c : part) {
      ms += (c - '0') * scale;
      scale /= 10;
    }
  }
  if (!digits || ms > 60000) {
    return bad(v.origin.name, "请求间隔应为 0 到 60 之间的秒数(可带最多 3 位小数,如 1.5)");
  }
  chosen.wait_ms = ms;
  return std::nullopt;
}

std::optional<bad_setting> apply_encoding(const given_value& v, run_settings& chosen) {
  const std::string_view text = trim_blanks(v.text);
  if (iequals(text, "keep")) {
    chosen.reader.encoding = text_encoding::unknown;
  } else if (iequals(text, "utf-8") || iequals(text, "utf8")) {
    chosen.reader.encoding = text_encoding::utf8;
  } else if (iequals(text, "gb18030")) {
    chosen.reader.encoding = text_encoding::gb18030;
  } else {
    return bad(v.origin.name, "文本文件的编码应为 keep、utf-8 或 gb18030");
  }
  return std::nullopt;
}

std::optional<bad_setting> apply_epub(const given_value& v, run_settings& chosen) {
  const std::string_view text = trim_blanks(v.text);
  if (iequals(text, "yes")) {
    chosen.reader.epub = true;
  } else if (iequals(text, "no")) {
    chosen.reader.epub = false;
  } else {
    return bad(v.origin.name, "epub 应为 yes 或 no");
  }
  return std::nullopt;
}

std::optional<bad_setting> apply_chapter_pattern(const given_value& v, run_settings& chosen) {
  std::string error;
  if (!compile_chapter_pattern(v.text, &chosen.reader.chapters, &error)) {
    return bad(v.origin.name, "章节标题的正则表达式有误:" + error);
  }
  return std::nullopt;
}

constexpr auto kOptions = std::to_array<setting_option>({
    {"--site", "URL", "站点地址(http:// 或 https:// 开头),网站换了地址时设置", "site",
     "VELMARRA_SITE", apply_site},
    {"--ca-bundle", "FILE", "信任的根证书文件(PEM 格式);不设置时使用系统的证书库", "ca-bundle",
     "VELMARRA_CA_BUNDLE", apply_ca_bundle},
    {"--proxy", "URL",
     "代理地址(http、https、socks4、socks4a、socks5、socks5h,带端口),\n"
     "none 表示直接连接、不用任何代理",
     "proxy", "VELMARRA_PROXY", apply_proxy},
    {"--download-dir", "DIR", "把选中的下载保存到这个目录,而不是交给浏览器打开", "download-dir",
     "VELMARRA_DOWNLOAD_DIR", apply_download_dir},
    {"--parallel", "N", "get 保存多本书时最多同时进行的请求数(1 到 16,默认 4)", "parallel",
     "VELMARRA_PARALLEL", apply_parallel},
    {"--wait", "SECONDS", "命令向站点发出两个请求之间至少间隔的秒数(0 到 60,默认 0)", "wait",
     "VELMARRA_WAIT", apply_wait},
    {"--encoding", "ENC",
     "保存的文本文件(.txt 或 text/plain)转成的编码:\n"
     "keep(默认,原样保存)、utf-8 或 gb18030",
     "encoding", "VELMARRA_ENCODING", apply_encoding},
    {"--epub", "",
     "保存文本文件后,在它旁边再生成一本 EPUB 电子书\n"
     "(设置文件和环境变量里写 yes 或 no)",
     "epub", "VELMARRA_EPUB", apply_epub},
    {"--chapter-pattern", "REGEX",
     "生成 EPUB 时,整行(去掉首尾空白)匹配这个正则表达式\n"
     "(PCRE2 语法)的行是章节标题,代替内置的规则",
     "chapter-pattern", "VELMARRA_CHAPTER_PATTERN", apply_chapter_pattern},
    {"--settings", "FILE", "读取这个设置文件", "", "VELMARRA_SETTINGS", nullptr},
});

// Every setting has its row, in setting_index order, and "--settings" comes
// last.
static_assert(
    [] {
      if (kOptions.size() != setting_count + 1) return false;
      for (size_t i = 0; i < setting_count; ++i) {
        if (kOptions[i].key.empty() || kOptions[i].apply == nullptr) return false;
      }
      return kOptions[setting_count].option == "--settings";
    }(),
    "a setting without its row");

// The keys of the settings file, for the line that refuses another one:
// "site、ca-bundle、…".
std::string known_keys() {
  std::string keys;
  for (size_t i = 0; i < setting_count; ++i) {
    if (i > 0) keys += "、";
    keys += kOptions[i].key;
  }
  return keys;
}

// The most of a settings file that is read; a longer one is refused.
constexpr size_t kSettingsFileLimit = size_t{64} * 1024;

// Whether reading a settings file found nothing there to read.
bool missing_file(const file_head& head) {
  return !head.folder && (head.error == std::errc::no_such_file_or_directory ||
                          head.error == std::errc::not_a_directory);
}

// Reads the settings file `name` (which is there) into `values` (a later
// line overrides an earlier one). `source` names where the name came from
// ("--settings", "VELMARRA_SETTINGS"; empty for a default file), for the
// lines that may not quote it.
std::optional<bad_setting> read_settings_file(
    const std::string& name, const std::string& source, const file_head& head,
    std::array<std::optional<given_value>, setting_count>& values) {
  const std::string origin = may_be_address(name) ? source : "";
  if (head.folder) return bad(origin, with_path("无法读取设置文件", name) + ":这是一个目录");
  if (head.error) {
    return bad(origin, with_path("无法读取设置文件", name) + ":" + system_message(head.error));
  }
  if (head.longer) return bad(origin, with_path("设置文件太大", name) + "(最多 64 KiB)");
  // Lines are named "FILE:LINE", or by the file's source when FILE may not
  // be quoted.
  std::string file_name = name;
  if (may_be_address(name)) file_name = source.empty() ? "设置文件" : source;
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
    std::string origin = file_name + ":" + std::to_string(line_number);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      return bad(origin, "应为 \"键 = 值\" 形式的设置行");
    }
    std::string_view key = trim_blanks(line.substr(0, eq));
    std::string_view value = trim_blanks(line.substr(eq + 1));
    size_t index = 0;
    while (index < setting_count && key != kOptions[index].key) ++index;
    if (index == setting_count) {
      std::string named = quotable(key) ? " \"" + std::string(key) + "\"" : "";
      return bad(origin, "未知的设置项" + named + "(可用的有 " + known_keys() + ")");
    }
    if (value.empty()) {
      values[index].reset();
    } else {
      // Filled in place: GCC 12 at -O3 takes a temporary given_value's
      // strings for uninitialized when it is moved in.
      given_value& given = values[index].emplace();
      given.text = value;
      given.origin = {origin_kind::file, origin};
      given.relative_to = file.parent_path();
    }
  }
  return std::nullopt;
}

}  // namespace

settings_outcome read_settings(const given_options& options, const build_defaults& defaults) {
  settings_outcome outcome;
  auto fail = [&outcome](const bad_setting& b) {
    outcome.exit_status = 2;
    outcome.error = b.line + "\n";
    return outcome;
  };
  for (size_t i = 0; i < setting_count; ++i) {
    if (options.values[i] && options.values[i]->empty()) {
      return fail(bad("", "选项 " + std::string(kOptions[i].option) + " 缺少值"));
    }
  }
  const auto& settings_file = options.settings_file;
  if (settings_file && settings_file->empty()) return fail(bad("", "选项 --settings 缺少值"));

  // The settings file, then the environment and the command line over it.
  std::array<std::optional<given_value>, setting_count> given;
  std::string named_file =
      settings_file ? *settings_file : environment_variable("VELMARRA_SETTINGS");
  if (!named_file.empty()) {
    const std::string source = settings_file ? "--settings" : "VELMARRA_SETTINGS";
    file_head head = read_file_head(named_file, kSettingsFileLimit);
    if (missing_file(head)) {
      if (may_be_address(named_file)) return fail(bad(source, "设置文件不存在"));
      return fail(bad(source, "设置文件不存在:" + named_file));
    }
    if (auto problem = read_settings_file(named_file, source, head, given)) return fail(*problem);
  } else {
    // The first default file that is there; one that is there but can't be
    // read is as bad as a named one.
    for (const auto& name : default_settings_files()) {
      file_head head = read_file_head(name, kSettingsFileLimit);
      if (missing_file(head)) continue;
      if (auto problem = read_settings_file(name, "", head, given)) return fail(*problem);
      break;
    }
  }
  for (size_t i = 0; i < setting_count; ++i) {
    const setting_option& o = kOptions[i];
    if (options.values[i]) {
      given[i] = given_value{*options.values[i], {origin_kind::option, std::string(o.option)}, {}};
    } else if (std::string value = environment_variable(o.variable.data()); !value.empty()) {
      given[i] = given_value{value, {origin_kind::variable, std::string(o.variable)}, {}};
    }
  }

  // Check what was given; the build defaults stand as they are.
  run_settings& chosen = outcome.settings;
  chosen.site = defaults.site;
  chosen.origins[setting_site] = {origin_kind::build, {}};
  chosen.network.ca_bundle = defaults.ca_bundle;
  if (!defaults.ca_bundle.empty()) chosen.origins[setting_ca_bundle] = {origin_kind::build, {}};
  for (size_t i = 0; i < setting_count; ++i) {
    if (!given[i]) continue;
    if (auto problem = kOptions[i].apply(*given[i], chosen)) return fail(*problem);
    chosen.origins[i] = given[i]->origin;
  }
  if (!given[setting_proxy]) {
    // libcurl reads these itself, choosing by each address's scheme and
    // no_proxy (proxy_for tells which serves an address). Any of them set
    // keeps the system's proxy out; the first set is named as the origin.
    static constexpr std::array<const char*, 5> kProxyVariables = {
        "https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"};
    for (const char* name : kProxyVariables) {
      if (!environment_variable(name).empty()) {
        chosen.origins[setting_proxy] = {origin_kind::variable, name};
        break;
      }
    }
    if (chosen.origins[setting_proxy].kind == origin_kind::none) {
      proxy_choice system = system_proxy();
      chosen.network.proxy = system.proxy;
      chosen.network.no_proxy = system.no_proxy;
      if (!system.proxy.empty()) chosen.origins[setting_proxy] = {origin_kind::system, {}};
    }
  }
  return outcome;
}

std::span<const setting_option> setting_options() { return kOptions; }

}  // namespace velmarra
