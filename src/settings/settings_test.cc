// The settings: where each value comes from, the settings file, the checks
// that stop a bad setting at start, and proxies, through the real program.
#include "settings/settings.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "settings/system_proxy.h"
#include "testing/folder.h"
#include "testing/pages.h"
#include "testing/process.h"
#include "testing/proxy.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using temp_dir = testing::temp_folder;

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
struct env_guard {
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~env_guard() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// An in-process reading of the settings with a clean environment whose
// default settings file lives in `config`.
struct settings_run {
  explicit settings_run(const temp_dir& config) {
    for (const auto& entry : testing::clean_settings_env(config.path)) {
      size_t eq = entry.find('=');
      env.set(entry.substr(0, eq), eq == std::string::npos
                                       ? std::nullopt
                                       : std::optional<std::string>(entry.substr(eq + 1)));
    }
  }
  settings_outcome read(const given_options& given) {
    return read_settings(given, {"https://built.example", "/built/ca.pem"});
  }
  env_guard env;
};

TEST(Settings, EachValueComesFromTheFirstSourceThatGivesIt) {
  struct row {
    const char* option;  // nullptr: not given
    const char* variable;
    const char* file;
    const char* expected;
    origin_kind from;
  };
  using enum origin_kind;
  const row rows[] = {
      {"https://option.example", "https://variable.example", "https://file.example",
       "https://option.example", option},
      {nullptr, "https://variable.example", "https://file.example", "https://variable.example",
       variable},
      {nullptr, nullptr, "https://file.example", "https://file.example", file},
      // empty counts as unset
      {nullptr, "", "https://file.example", "https://file.example", file},
      {nullptr, nullptr, nullptr, "https://built.example", build},
      {"https://option.example/", nullptr, nullptr, "https://option.example", option},
      {"https://option.example/mirror//", nullptr, nullptr, "https://option.example/mirror",
       option},
  };
  for (const auto& r : rows) {
    temp_dir config;
    if (r.file) config.write("velmarra/velmarra.ini", std::string("site = ") + r.file + "\n");
    settings_run run(config);
    if (r.variable) run.env.set("VELMARRA_SITE", r.variable);
    given_options given;
    if (r.option) given.values[setting_site] = r.option;
    settings_outcome outcome = run.read(given);
    ASSERT_FALSE(outcome.exit_status) << outcome.error;
    EXPECT_EQ(outcome.settings.site, r.expected)
        << (r.option ? r.option : "-") << " / " << (r.variable ? r.variable : "-") << " / "
        << (r.file ? r.file : "-");
    EXPECT_EQ(outcome.settings.network.ca_bundle, "/built/ca.pem");
    const value_origin& origin = outcome.settings.origins[setting_site];
    EXPECT_EQ(origin.kind, r.from) << r.expected;
    const std::string name = r.from == option     ? "--site"
                             : r.from == variable ? "VELMARRA_SITE"
                             : r.from == file     ? config.path + "/velmarra/velmarra.ini:1"
                                                  : "";
    EXPECT_EQ(origin.name, name);
    EXPECT_EQ(outcome.settings.origins[setting_ca_bundle].kind, build);
    EXPECT_EQ(outcome.settings.origins[setting_download_dir].kind, none);
  }
}

TEST(Settings, FileWithBomCrlfCommentsAndBlanks) {
  temp_dir config;
  config.write("certs/ca.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  std::string file = config.write("velmarra/velmarra.ini",
                                  "\xEF\xBB\xBF# 站点搬家后改这里\r\n"
                                  "\r\n"
                                  "   \t \r\n"
                                  "; proxy = http://old:1\r\n"
                                  "  site\t=  https://file.example:8443/books/  \r\n"
                                  "proxy=socks5h://127.0.0.1:1080\r\n"
                                  "ca-bundle = ../certs/ca.pem\r\n"
                                  "download-dir = 下载");
  settings_run run(config);
  settings_outcome outcome = run.read({});
  ASSERT_FALSE(outcome.exit_status) << outcome.error;
  EXPECT_EQ(outcome.settings.site, "https://file.example:8443/books");
  EXPECT_EQ(outcome.settings.network.proxy, "socks5h://127.0.0.1:1080");
  // Paths in the file are taken from the file's own folder.
  EXPECT_TRUE(fs::equivalent(outcome.settings.network.ca_bundle, config.path + "/certs/ca.pem"));
  EXPECT_EQ(outcome.settings.download_dir, config.path + "/velmarra/下载");
  EXPECT_TRUE(fs::is_directory(outcome.settings.download_dir));

  // A file named on the command line replaces the default one.
  std::string other = config.write("other.ini", "site = https://other.example\n");
  given_options named;
  named.settings_file = other;
  outcome = run.read(named);
  ASSERT_FALSE(outcome.exit_status) << outcome.error;
  EXPECT_EQ(outcome.settings.site, "https://other.example");
  EXPECT_EQ(outcome.settings.network.proxy, "");
}

TEST(Settings, BadFileLinesAreNamedByFileAndLine) {
  struct row {
    const char* text;
    const char* problem;
  };
  const row rows[] = {
      {"# fine\nsite https://x.example\n", ":2: 应为 \"键 = 值\" 形式的设置行"},
      {"\n\ncolour = red\n", ":3: 未知的设置项 \"colour\""},
      {"site = https://ok.example\r\nsite = ftp://x.example\r\n", ":2: 站点地址无效"},
      {"proxy = gopher://x:70\n", ":1: 代理地址无效"},
      {"ca-bundle = missing.pem\n", ":1: 无法读取证书文件 "},
  };
  for (const auto& r : rows) {
    temp_dir config;
    std::string file = config.write("velmarra/velmarra.ini", r.text);
    settings_run run(config);
    settings_outcome outcome = run.read({});
    ASSERT_EQ(outcome.exit_status, 2) << r.text;
    EXPECT_EQ(outcome.error.rfind("velmarra: " + file + r.problem, 0), 0u) << outcome.error;
  }
}

TEST(Settings, ProxyIsTakenWithHostAndPortOnly) {
  temp_dir config;
  settings_run run(config);
  struct row {
    const char* proxy;
    bool taken;
  };
  const row rows[] = {
      {"http://127.0.0.1:3128", true},
      {"127.0.0.1:3128", true},
      {"[::1]:3128", true},
      {"socks5h://[::1]:1080/", true},
      {"NONE", true},
      {"http://127.0.0.1", false},
      {"127.0.0.1", false},
      {"http://[::1]", false},
      {"[::1]", false},
      {"socks5://proxy.example:", false},
      {"http://127.0.0.1:0", false},
      {"http://127.0.0.1:65536", false},
  };
  for (const row& r : rows) {
    given_options given;
    given.values[setting_proxy] = r.proxy;
    settings_outcome outcome = run.read(given);
    EXPECT_EQ(outcome.exit_status, r.taken ? std::nullopt : std::optional(2)) << r.proxy;
    if (!r.taken) {
      EXPECT_TRUE(outcome.error.starts_with("velmarra: --proxy: 代理地址无效")) << outcome.error;
    }
  }
  // Where the proxy comes from when no setting names one.
  EXPECT_EQ(run.read({}).settings.origins[setting_proxy].kind, origin_kind::none);
  run.env.set("http_proxy", "http://127.0.0.1:3128");
  value_origin from_variable = run.read({}).settings.origins[setting_proxy];
  EXPECT_EQ(from_variable.kind, origin_kind::variable);
  EXPECT_EQ(from_variable.name, "http_proxy");
}

TEST(Settings, SystemProxyForms) {
  struct row {
    const char* server;
    const char* bypass;
    const char* proxy;
    const char* no_proxy;
  };
  const row rows[] = {
      {"", "<local>", "", ""},
      {"127.0.0.1:3128", "", "http://127.0.0.1:3128", ""},
      {"http=h1:80;https=h2:443;socks=s:1080", "", "http://h2:443", ""},
      {"ftp=f:21;http=h1:80", "", "http://h1:80", ""},
      {"socks=s:1080", "", "socks4://s:1080", ""},
      {"https://secure.proxy:8443", "", "https://secure.proxy:8443", ""},
      {"p:8080", "<local>;*.example.com; intranet.corp ;10.*;192.168.*;172.16.5.*;a*b.org",
       "http://p:8080",
       "localhost,127.0.0.1,::1,.example.com,intranet.corp,10.0.0.0/8,192.168.0.0/16,"
       "172.16.5.0/24"},
      {"p:8080", "*", "http://p:8080", "*"},
  };
  for (const auto& r : rows) {
    proxy_choice choice = proxy_from_system(r.server, r.bypass);
    EXPECT_EQ(choice.proxy, r.proxy) << r.server;
    EXPECT_EQ(choice.no_proxy, r.no_proxy) << r.server << " / " << r.bypass;
  }
}

// The real program, with the environment cleared of the developer's own
// settings.
struct program_run {
  testing::process_result run(std::vector<std::string> args,
                              std::vector<std::string> extra_env = {},
                              const std::string& input = "0\nq\n") {
    std::vector<std::string> env = testing::clean_settings_env(config.path);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    args.insert(args.begin(), VELMARRA_BINARY);
    return testing::run_program(args, env, input);
  }
  temp_dir config;
};

std::string exit_line(const testing::process_result& r) {
  return "status " + std::to_string(WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1) +
         ", stderr: " + r.err + ", stdout: " + r.out.substr(0, 200);
}

TEST(SettingsProgram, BadSettingsStopBeforeAnyRequest) {
  testing::test_server site;
  site.set("/", {pages::home({})});
  program_run p;
  std::string ca = testing::pki().ca_file;
  std::string a_file = p.config.write("plain.txt", "x");
  std::string bad_file = p.config.write("bad.ini", "site = " + site.url() + "\nsite: other\n");
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* says;
  };
  const std::vector<std::string> reach = {"--site", site.url(), "--ca-bundle", ca};
  auto with_reach = [&](std::vector<std::string> more) {
    more.insert(more.begin(), reach.begin(), reach.end());
    return more;
  };
  std::vector<row> rows = {
      {with_reach({"--colour"}), {}, "未知的选项 --colour"},
      {with_reach({"books"}), {}, "未知的命令 books(是不是 book?见 velmarra --help)"},
      {with_reach({"--proxy"}), {}, "选项 --proxy 缺少值"},
      {with_reach({"--download-dir="}), {}, "选项 --download-dir 缺少值"},
      {{"--site", "https://127.0.0.1:0", "--ca-bundle", ca}, {}, "--site: 站点地址的端口无效"},
      {{"--site", "https://127.0.0.1:65536/", "--ca-bundle", ca}, {}, "--site: 站点地址的端口无效"},
      {{"--ca-bundle", ca}, {"VELMARRA_SITE=https://127.0.0.1:99999"}, "站点地址的端口无效"},
      {{"--site", "ftp://127.0.0.1/", "--ca-bundle", ca}, {}, "--site: 站点地址无效"},
      {{"--ca-bundle", ca},
       {"VELMARRA_SITE=" + site.url() + "/?page=1"},
       "VELMARRA_SITE: 站点地址无效"},
      {{"--site", "https:/127.0.0.1", "--ca-bundle", ca}, {}, "--site: 站点地址无效"},
      {with_reach({"--proxy", "ftp://127.0.0.1:21"}), {}, "--proxy: 代理地址无效"},
      {reach, {"VELMARRA_PROXY=http://127.0.0.1:1/path"}, "VELMARRA_PROXY: 代理地址无效"},
      // A proxy without its port would be dialled on 1080.
      {with_reach({"--proxy", "http://127.0.0.1"}), {}, "--proxy: 代理地址无效"},
      {{"--site", site.url(), "--ca-bundle", p.config.path + "/none.pem"}, {}, "无法读取证书文件"},
      {{"--site", site.url(), "--ca-bundle", p.config.path}, {}, "无法读取证书文件"},
      {{"--site", site.url(), "--ca-bundle", a_file}, {}, "--ca-bundle: 证书文件里没有证书:"},
      {with_reach({"--download-dir", a_file + "/sub"}), {}, "无法创建下载目录"},
      {with_reach({"--settings", p.config.path + "/none.ini"}), {}, "--settings: 设置文件不存在"},
      {reach,
       {"VELMARRA_SETTINGS=" + p.config.path + "/none.ini"},
       "VELMARRA_SETTINGS: 设置文件不存在"},
      {reach, {"VELMARRA_SETTINGS=" + bad_file}, ":2: 应为 \"键 = 值\" 形式的设置行"},
      // The pace of the commands: a whole number 1-16, seconds 0-60.
      {with_reach({"get", "--parallel", "0", "/post/1"}), {}, "--parallel: 同时进行的下载数应为"},
      {with_reach({"get", "--parallel=17", "/post/1"}), {}, "--parallel: 同时进行的下载数应为"},
      {reach, {"VELMARRA_PARALLEL=4x"}, "VELMARRA_PARALLEL: 同时进行的下载数应为"},
      {reach, {"VELMARRA_PARALLEL=+4"}, "VELMARRA_PARALLEL: 同时进行的下载数应为"},
      {reach,
       {"VELMARRA_SETTINGS=" + p.config.write("p.ini", "parallel = 3.5\n")},
       "p.ini:1: 同时进行的下载数应为"},
      {with_reach({"latest", "--wait", "60.001"}), {}, "--wait: 请求间隔应为"},
      {with_reach({"latest", "--wait", "-1"}), {}, "--wait: 请求间隔应为"},
      {with_reach({"latest", "--wait=1e1"}), {}, "--wait: 请求间隔应为"},
      {reach, {"VELMARRA_WAIT=.5"}, "VELMARRA_WAIT: 请求间隔应为"},
      {reach, {"VELMARRA_WAIT=1,5"}, "VELMARRA_WAIT: 请求间隔应为"},
      {reach,
       {"VELMARRA_SETTINGS=" + p.config.write("w.ini", "wait = 1.\n")},
       "w.ini:1: 请求间隔应为"},
  };
  // sysfs takes no new file, not even from root: a folder that is there but
  // can't be written in, named with why.
  if (fs::is_directory("/sys/kernel")) {
    rows.push_back(
        {with_reach({"--download-dir", "/sys"}), {}, "--download-dir: 下载目录不可写 /sys:"});
  }
  for (const auto& r : rows) {
    testing::process_result result = p.run(r.args, r.env);
    std::string label = ::testing::PrintToString(r.args) + ::testing::PrintToString(r.env);
    ASSERT_TRUE(WIFEXITED(result.status)) << label;
    EXPECT_EQ(WEXITSTATUS(result.status), 2) << label << exit_line(result);
    EXPECT_EQ(result.out, "") << label;
    EXPECT_EQ(result.err.rfind("velmarra: ", 0), 0u) << label << result.err;
    EXPECT_NE(result.err.find(r.says), std::string::npos) << label << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << label << result.err;
    EXPECT_EQ(result.err.find(":Success"), std::string::npos) << label << result.err;
  }
  EXPECT_TRUE(site.requests().empty());
}

TEST(SettingsProgram, HelpAndVersionTouchNothing) {
  testing::test_server site;
  program_run p;
  for (const char* flag : {"--help", "-h"}) {
    testing::process_result r = p.run({flag, "--site", site.url()});
    EXPECT_EQ(r.status, 0) << exit_line(r);
    EXPECT_EQ(r.out.rfind("用法: velmarra [选项]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--download-dir DIR"), std::string::npos);
    EXPECT_NE(r.out.find(p.config.path + "/velmarra/velmarra.ini"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  for (const char* flag : {"--version", "-V"}) {
    testing::process_result r = p.run({flag, "--site", site.url()});
    EXPECT_EQ(r.status, 0) << exit_line(r);
    EXPECT_EQ(r.out.rfind("Velmarra小说下载器 v1.1\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(site.requests().empty());
}

const std::string kHome = pages::home({{{"玄幻", "", {}}, {"全部", "", {}}}});
const char* kHomeMenu = "[ s ] 搜索\n[ 0 ] 玄幻\n━━━━━━━━━━━━━━━━━━━━\n请输入: ";

TEST(SettingsProgram, MovedSiteAndPrivateCaFromEachSource) {
  testing::test_server site;
  site.set("/", {kHome});
  program_run p;
  std::string ca = testing::pki().ca_file;
  std::string ini = p.config.write("velmarra/velmarra.ini",
                                   "site = " + site.url() + "\nca-bundle = " + ca + "\n");
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const row rows[] = {
      {{"--site", site.url(), "--ca-bundle", ca}, {"XDG_CONFIG_HOME=/nonexistent"}},
      {{"--site=" + site.url() + "/", "--ca-bundle=" + ca}, {"XDG_CONFIG_HOME=/nonexistent"}},
      {{}, {"VELMARRA_SITE=" + site.url(), "VELMARRA_CA_BUNDLE=" + ca, "XDG_CONFIG_HOME="}},
      {{}, {}},  // the default settings file
  };
  for (const auto& r : rows) {
    site.clear_requests();
    testing::process_result result = p.run(r.args, r.env);
    std::string label = ::testing::PrintToString(r.args) + ::testing::PrintToString(r.env);
    EXPECT_EQ(result.status, 0) << label << exit_line(result);
    EXPECT_NE(result.out.find(std::string("读取完成!\n")), std::string::npos)
        << label << result.out;
    EXPECT_NE(result.out.find(kHomeMenu), std::string::npos) << label << result.out;
    EXPECT_EQ(site.targets(), std::vector<std::string>{"/"}) << label;
  }
  // Without the CA the site's certificate is refused: the settings really
  // carried it.
  site.clear_requests();
  testing::process_result untrusted =
      p.run({"--site", site.url(), "--settings", p.config.write("empty.ini", "")});
  EXPECT_NE(untrusted.out.find("请求出错,错误信息:"), std::string::npos) << untrusted.out;
}

TEST(SettingsProgram, ProxyByOptionByVariableAndNone) {
  testing::test_server site;
  site.set("/", {kHome});
  testing::http_proxy proxy;
  program_run p;
  std::string port = std::to_string(site.port);
  const std::vector<std::string> reach = {"--site", site.url(), "--ca-bundle",
                                          testing::pki().ca_file};
  auto args = [&](std::vector<std::string> more) {
    more.insert(more.begin(), reach.begin(), reach.end());
    return more;
  };
  // Through the proxy, named by the option.
  testing::process_result r = p.run(args({"--proxy", proxy.url()}));
  EXPECT_NE(r.out.find(kHomeMenu), std::string::npos) << exit_line(r);
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"127.0.0.1:" + port});
  // By libcurl's own variable when no proxy setting is given.
  r = p.run(args({}), {"https_proxy=" + proxy.url()});
  EXPECT_NE(r.out.find(kHomeMenu), std::string::npos) << exit_line(r);
  EXPECT_EQ(proxy.tunnels().size(), 2u);
  // "none" goes direct, whatever the variables say; so does a setting file's
  // "none" under a variable's proxy.
  r = p.run(args({"--proxy", "none"}), {"https_proxy=" + proxy.url(), "all_proxy=" + proxy.url()});
  EXPECT_NE(r.out.find(kHomeMenu), std::string::npos) << exit_line(r);
  std::string ini = p.config.write("none.ini", "proxy = none\n");
  r = p.run(args({"--settings", ini}), {"https_proxy=" + proxy.url()});
  EXPECT_NE(r.out.find(kHomeMenu), std::string::npos) << exit_line(r);
  EXPECT_EQ(proxy.tunnels().size(), 2u);
  EXPECT_EQ(site.targets().size(), 4u);
}

TEST(SettingsProgram, ProxySettingBeatsNoProxyVariables) {
  testing::test_server site;
  site.set("/", {kHome});
  testing::http_proxy proxy;
  program_run p;
  const std::vector<std::string> reach = {"--site", site.url(), "--ca-bundle",
                                          testing::pki().ca_file};
  std::string ini = p.config.write("proxy.ini", "proxy = " + proxy.url() + "\n");
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const row rows[] = {
      {{"--proxy", proxy.url()}, {"no_proxy=*"}},
      {{}, {"VELMARRA_PROXY=" + proxy.url(), "NO_PROXY=127.0.0.1"}},
      {{"--settings", ini}, {"no_proxy=localhost,127.0.0.1", "NO_PROXY=*"}},
  };
  size_t tunnels = 0;
  for (const auto& r : rows) {
    std::vector<std::string> args = reach;
    args.insert(args.end(), r.args.begin(), r.args.end());
    testing::process_result result = p.run(args, r.env);
    std::string label = ::testing::PrintToString(r.args) + ::testing::PrintToString(r.env);
    EXPECT_NE(result.out.find(kHomeMenu), std::string::npos) << label << exit_line(result);
    EXPECT_EQ(proxy.tunnels().size(), ++tunnels) << label;
  }
  // Without a proxy setting the standard variables still decide together.
  testing::process_result r = p.run(reach, {"https_proxy=" + proxy.url(), "no_proxy=127.0.0.1"});
  EXPECT_NE(r.out.find(kHomeMenu), std::string::npos) << exit_line(r);
  EXPECT_EQ(proxy.tunnels().size(), tunnels);
  EXPECT_EQ(site.targets().size(), tunnels + 1);
}

TEST(SettingsProgram, HostInAnyScriptIsSentInAsciiForm) {
  if ((curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_IDN) == 0) {
    GTEST_SKIP() << "this libcurl is built without IDN support";
  }
  testing::http_proxy proxy;
  program_run p;
  // Whatever the user's locale; tinyproxy can't resolve the name, so the
  // fetch fails after the tunnel was asked for.
  for (const auto& locale : std::vector<std::vector<std::string>>{
           {"LC_ALL", "LC_CTYPE", "LANG"}, {"LC_ALL", "LC_CTYPE", "LANG=C"}, {"LC_ALL=C"}}) {
    testing::process_result r =
        p.run({"--site", "https://例子.测试", "--proxy", proxy.url()}, locale);
    EXPECT_NE(r.out.find("请求出错,错误信息:"), std::string::npos) << exit_line(r);
  }
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>(3, "xn--fsqu00a.xn--0zwm56d:443"));
}

// The command prefix that runs a program as a user without root's rights,
// for the cases a file's permissions decide: empty when the tests run as
// such a user already, nothing when no other user can be taken.
std::optional<std::vector<std::string>> as_normal_user() {
  if (::geteuid() != 0) return std::vector<std::string>{};
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
  std::vector<std::string> prefix = {"/usr/bin/setpriv",
                                     "--reuid=" + std::to_string(nobody->pw_uid),
                                     "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
  // That user must be able to start the program at all (its libraries may
  // sit in a folder only root can read).
  std::vector<std::string> version = prefix;
  version.insert(version.end(), {VELMARRA_BINARY, "--version"});
  testing::process_result started = testing::run_program(version, {}, "");
  if (!WIFEXITED(started.status) || WEXITSTATUS(started.status) != 0) return std::nullopt;
  return prefix;
}

TEST(SettingsProgram, SettingsFileThatCantBeReadStops) {
  testing::test_server site;
  site.set("/", {kHome});
  program_run p;
  // Reachable by another user, who can't read what is mode 000.
  fs::permissions(p.config.path,
                  fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
  std::string ini = p.config.path + "/velmarra/velmarra.ini";
  const std::vector<std::string> reach = {"--site", site.url()};
  auto with_reach = [&](std::vector<std::string> more) {
    more.insert(more.begin(), reach.begin(), reach.end());
    return more;
  };
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool folder;  // else mode 000
  };
  const row rows[] = {
      {reach, {}, true},
      {with_reach({"--settings", ini}), {}, true},
      {reach, {"VELMARRA_SETTINGS=" + ini}, true},
      {reach, {}, false},
      {with_reach({"--settings", ini}), {}, false},
      {reach, {"VELMARRA_SETTINGS=" + ini}, false},
  };
  std::optional<std::vector<std::string>> user = as_normal_user();
  int checked = 0;
  for (const auto& r : rows) {
    fs::remove_all(ini);
    std::vector<std::string> args = {VELMARRA_BINARY};
    args.insert(args.end(), r.args.begin(), r.args.end());
    if (r.folder) {
      fs::create_directories(ini);
    } else {
      if (!user) continue;
      p.config.write("velmarra/velmarra.ini", "proxy = http://127.0.0.1:1\n");
      fs::permissions(ini, fs::perms::none);
      args.insert(args.begin(), user->begin(), user->end());
    }
    std::vector<std::string> env = testing::clean_settings_env(p.config.path);
    env.insert(env.end(), r.env.begin(), r.env.end());
    testing::process_result result = testing::run_program(args, env, "0\nq\n");
    std::string label = ::testing::PrintToString(args) + ::testing::PrintToString(r.env);
    EXPECT_EQ(WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1, 2)
        << label << exit_line(result);
    EXPECT_EQ(result.out, "") << label;
    std::string says =
        "velmarra: 无法读取设置文件 " + ini + ":" + (r.folder ? "这是一个目录" : "没有权限") + "\n";
    EXPECT_EQ(result.err, says) << label;
    ++checked;
  }
  EXPECT_TRUE(site.requests().empty());
  if (checked < 6) GTEST_SKIP() << "no user without root's rights to read a mode 000 file as";
}

TEST(SettingsProgram, SettingsFileKindsAndSize) {
  testing::test_server site;
  site.set("/", {kHome});
  program_run p;
  std::string ca = testing::pki().ca_file;
  std::string line = "site = " + site.url() + "\nca-bundle = " + ca + "\n";
  std::string padding(64 * 1024 - line.size() - 1, '#');
  std::string full = p.config.write("full.ini", line + padding + "\n");
  std::string over = p.config.write("over.ini", line + padding + "\n\n");
  std::string fifo = p.config.path + "/fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Read as settings: a file of the largest size, an empty device, a named
  // pipe nobody writes to, and a pipe from the shell.
  struct runs {
    std::vector<std::string> args;
  };
  const runs accepted[] = {
      {{VELMARRA_BINARY, "--settings", full}},
      {{VELMARRA_BINARY, "--settings", "/dev/null", "--site", site.url(), "--ca-bundle", ca}},
      {{VELMARRA_BINARY, "--settings", fifo, "--site", site.url(), "--ca-bundle", ca}},
      {{"/bin/bash", "-c",
        "exec \"$0\" --settings <(printf 'site = %s\\nca-bundle = %s\\n' \"$1\" \"$2\")",
        VELMARRA_BINARY, site.url(), ca}},
  };
  for (const auto& r : accepted) {
    testing::process_result result =
        testing::run_program(r.args, testing::clean_settings_env(p.config.path), "0\nq\n", 10);
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(r.args) << exit_line(result);
    EXPECT_NE(result.out.find(kHomeMenu), std::string::npos) << ::testing::PrintToString(r.args);
  }
  EXPECT_EQ(site.targets().size(), std::size(accepted));

  // Too large: read no further than the limit, so that an endless device ends
  // at once.
  for (const std::string& file : {over, std::string("/dev/zero")}) {
    testing::process_result result = testing::run_program(
        {VELMARRA_BINARY, "--settings", file}, testing::clean_settings_env(p.config.path), "", 10);
    EXPECT_EQ(WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1, 2) << exit_line(result);
    EXPECT_EQ(result.err, "velmarra: 设置文件太大 " + file + "(最多 64 KiB)\n");
  }
}

TEST(SettingsProgram, ErrorLineNeverQuotesSecretsOrControls) {
  program_run p;
  // site and proxy values from every source, each refused: the line names
  // the source and never the value.
  const std::string hostile_sites[] = {"https://user:secret@127.0.0.1/",
                                       "https://a\nvelmarra: secret", "https://a\rsecret",
                                       "https://a\x1b[2Jsecret"};
  const std::string hostile_proxies[] = {"http://user:secret@127.0.0.1:1/path",
                                         "http://a\nvelmarra: secret:1", "http://a\rsecret:1",
                                         "http://a\x1b[2Jsecret:1"};
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string says;
  };
  std::vector<row> rows;
  int n = 0;
  for (const auto* values : {&hostile_sites, &hostile_proxies}) {
    std::string key = values == &hostile_sites ? "site" : "proxy";
    std::string option = "--" + key;
    std::string variable = key == "site" ? "VELMARRA_SITE" : "VELMARRA_PROXY";
    for (const std::string& v : *values) {
      std::string ini = p.config.write(std::to_string(n++) + ".ini", key + " = " + v + "\n");
      rows.push_back({{option, v}, {}, option + ": "});
      rows.push_back({{option + "=" + v}, {}, option + ": "});
      rows.push_back({{}, {variable + "=" + v}, variable + ": "});
      rows.push_back({{"--settings", ini}, {}, ini + ":"});
    }
  }
  // What the line does quote, with control characters made harmless; and
  // what might be an address with a password is left out.
  const std::string kBad = "\xEF\xBF\xBD";
  std::string odd_ini = p.config.write("odd\x1b[31m.ini", "col\rour = x\n");
  std::string keyed_ini = p.config.write("keyed.ini", "proxy http://user:pa=secret@h:1\n");
  rows.push_back({{"--settings", p.config.path + "/a\nb.ini"}, {}, "/a" + kBad + "b.ini\n"});
  rows.push_back({{"--settings", odd_ini},
                  {},
                  "/odd" + kBad + "[31m.ini:1: 未知的设置项 \"col" + kBad + "our\""});
  rows.push_back({{"--settings", keyed_ini}, {}, "keyed.ini:1: 未知的设置项(可用的有"});
  rows.push_back({{"--colour\x1b[31m"}, {}, "未知的选项 --colour" + kBad + "[31m"});
  rows.push_back({{"--sitex=https://user:secret@h/"}, {}, "未知的选项 --sitex(见 --help)"});
  rows.push_back({{"a\rb\xC2\x9B"
                   "c\x7f"
                   "d"},
                  {},
                  "未知的命令 a" + kBad + "b" + kBad + "c" + kBad + "d(见 velmarra --help)"});
  rows.push_back(
      {{"--proxy", "none", "https://user:secret@h/"}, {}, "未知的命令(见 velmarra --help)"});
  // A path that may be an address is named by its source: the option, the
  // variable, or the file's line (the file by its source too).
  const std::string secret_url = "http://user:secret@host/x";
  const std::string a_file = p.config.write("plain.txt", "x");
  rows.push_back({{"--settings", secret_url}, {}, "velmarra: --settings: 设置文件不存在\n"});
  rows.push_back({{}, {"VELMARRA_SETTINGS=" + secret_url}, "VELMARRA_SETTINGS: 设置文件不存在\n"});
  rows.push_back({{"--ca-bundle=" + secret_url}, {}, "velmarra: --ca-bundle: 无法读取证书文件:"});
  rows.push_back(
      {{}, {"VELMARRA_CA_BUNDLE=user@secret.pem"}, "VELMARRA_CA_BUNDLE: 无法读取证书文件:"});
  rows.push_back({{"--download-dir", a_file + "/user:secret@host"},
                  {},
                  "velmarra: --download-dir: 无法创建下载目录:"});
  std::string dir_ini = p.config.write("dir.ini", "download-dir = " + a_file + "/u@secret\n");
  rows.push_back({{"--settings", dir_ini}, {}, dir_ini + ":1: 无法创建下载目录:"});
  std::string at_ini = p.config.write("user@secret.ini", "colour = x\n");
  rows.push_back({{"--settings", at_ini}, {}, "velmarra: --settings:1: 未知的设置项 \"colour\""});
  for (const auto& r : rows) {
    testing::process_result result = p.run(r.args, r.env);
    std::string label = ::testing::PrintToString(r.args) + ::testing::PrintToString(r.env);
    EXPECT_EQ(WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1, 2) << label;
    EXPECT_EQ(result.out, "") << label;
    EXPECT_EQ(result.err.rfind("velmarra: ", 0), 0u) << label << result.err;
    EXPECT_NE(result.err.find(r.says), std::string::npos) << label << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << label << result.err;
    EXPECT_EQ(result.err.find_first_of("\r\x1b"), std::string::npos) << label << result.err;
    EXPECT_EQ(result.err.find("secret"), std::string::npos) << label << result.err;
  }
}

}  // namespace
}  // namespace velmarra
