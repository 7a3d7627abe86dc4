#include <curl/curl.h>

#include <CLI/CLI.hpp>
#include <array>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "settings/checks.h"
#include "settings/platform.h"
#include "settings/settings.h"

namespace velmarra {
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

constexpr std::array<std::string_view, kKeyCount + 1> kOptions = {
    kKeys[kSite].option, kKeys[kCaBundle].option, kKeys[kProxy].option, kKeys[kDownloadDir].option,
    "--settings"};

// A value a user gave, and where: "--site", "VELMARRA_SITE" or "FILE:LINE".
// Paths from a settings file are taken relative to the file's folder.
struct given_value {
  std::string text;
  std::string origin;
  fs::path relative_to;
};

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
    std::array<std::optional<given_value>, kKeyCount>& values) {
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
         "      velmarra [选项] 命令 [参数] [--json]\n"
         "\n"
         "在终端里浏览小说下载站:分类、最新列表、排行、按书名搜索、书籍详情和下载链接。\n"
         "\n"
         "命令(给脚本用:不进入菜单,输出每行一项、以制表符分隔,或加 --json 输出 JSON):\n"
         "  home                 首页的分类,每个分类的书和更多链接\n"
         "  latest               最新列表\n"
         "  rank [LINK]          四个排行(年度、季度、月度、每周)\n"
         "  list LINK [--page N] 分类列表的一页\n"
         "  search TITLE [--page N]\n"
         "                       按书名搜索\n"
         "  book LINK            书籍详情和下载链接\n"
         "  get LINK [--file N]  保存书籍的下载文件到下载目录(未设置时为当前目录)\n"
         "每个命令的说明见 velmarra 命令 --help。\n"
         "退出状态:0 完成;1 读取或保存失败;2 用法或设置有误;3 什么也没找到。\n"
         "\n"
         "选项:\n"
         "  --site URL           站点地址(http:// 或 https:// 开头),网站换了地址时设置\n"
         "  --ca-bundle FILE     信任的根证书文件(PEM 格式);不设置时使用系统的证书库\n"
         "  --proxy URL          代理地址(http、https、socks4、socks4a、socks5、socks5h,带端口),\n"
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
  for (auto option : kOptions) {
    if (message.find(option) != std::string::npos) return std::string(option);
  }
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
  // A site path such as "/post/1" is an argument on every platform, never a
  // Windows-style "/option" (CLI11's default on Windows).
  app.allow_windows_style_options(false);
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
  for (size_t i = 0; i < kKeyCount; ++i) {
    if (options[i]) {
      given[i] = given_value{*options[i], kKeys[i].option, {}};
    } else if (std::string value = environment_variable(kKeys[i].variable); !value.empty()) {
      given[i] = given_value{value, kKeys[i].variable, {}};
    }
  }

  // Check what was given; the build defaults stand as they are.
  run_settings& chosen = outcome.settings;
  chosen.site = defaults.site;
  chosen.network.ca_bundle = defaults.ca_bundle;
  if (const auto& v = given[kSite]) {
    // The value itself is never quoted: it may hold a password.
    site_check address = site_address(v->text);
    if (address.problem != nullptr) return fail(bad(v->origin, address.problem));
    chosen.site = address.address;
  }
  auto path_of = [](const given_value& v) {
    fs::path p = utf8_path(v.text);
    return p.is_relative() && !v.relative_to.empty() ? v.relative_to / p : p;
  };
  if (const auto& v = given[kCaBundle]) {
    fs::path file = path_of(*v);
    if (auto problem = check_readable_file(file, v->origin)) return fail(*problem);
    chosen.network.ca_bundle = path_text(file);
  }
  if (const auto& v = given[kProxy]) {
    if (!proxy_address(v->text)) {
      return fail(bad(v->origin,
                      "代理地址无效(应为带主机和端口、以 http、https、socks4、socks4a、"
                      "socks5 或 socks5h 开头的地址,如 http://127.0.0.1:8080,或 none)"));
    }
    chosen.network.proxy = iequals(v->text, "none") ? "none" : v->text;
  } else {
    static constexpr std::array<const char*, 5> kProxyVariables = {
        "https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"};
    bool from_environment = false;
    for (const char* name : kProxyVariables) {
      from_environment = from_environment || !environment_variable(name).empty();
    }
    if (!from_environment) {
      proxy_choice system = system_proxy();
      chosen.network.proxy = system.proxy;
      chosen.network.no_proxy = system.no_proxy;
    }
  }
  if (const auto& v = given[kDownloadDir]) {
    fs::path dir = path_of(*v);
    if (auto problem = prepare_download_dir(dir, v->origin)) return fail(*problem);
    chosen.download_dir = path_text(dir);
  }
  return outcome;
}

std::span<const std::string_view> settings_options() { return kOptions; }

}  // namespace velmarra
