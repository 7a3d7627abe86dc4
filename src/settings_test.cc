// The settings: where each value comes from, the settings file, the checks
// that stop a bad setting at start, and proxies, through the real program.
#include "settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "site/fetch.h"
#include "testing/pages.h"
#include "testing/process.h"
#include "testing/proxy.h"
#include "testing/server.h"

namespace velmarra {
namespace {

namespace fs = std::filesystem;

// A fresh folder, removed at the end of the test.
struct temp_dir {
  temp_dir() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velmarra-settings-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~temp_dir() {
    // Cleanup runs in a destructor, so file errors are collected here and dropped instead of
    // thrown.
    std::error_code ignored;
    // A test may have taken rights away from the folder; without them its entries could not be
    // removed.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
  std::string write(const std::string& name, const std::string& text) const {
    std::string file = path + "/" + name;
    // `name` may contain folders, as in "velmarra/velmarra.ini"; they are made on the way.
    fs::create_directories(fs::path(file).parent_path());
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    // Binary mode keeps byte order marks and CR LF as given.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::string path;
};

// Sets environment variables for one test and puts the old values back.
struct env_guard {
  // No value means the variable is removed, which differs from setting it to an empty string.
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before the change, because the pointer from getenv may not survive a
    // later setenv or unsetenv.
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~env_guard() {
    // Newest first: when one name was set twice, its second record holds the first test value, and
    // only the oldest record holds the real one.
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
      // "NAME=value" sets the variable, "NAME=" sets it to empty, and a bare "NAME" removes it. In
      // the last case `eq` is npos and substr takes the whole entry as the name.
      size_t eq = entry.find('=');
      env.set(entry.substr(0, eq), eq == std::string::npos
                                       ? std::nullopt
                                       : std::optional<std::string>(entry.substr(eq + 1)));
    }
  }
  // read_settings() leaves its results in the globals `base_url` and `settings`, so they are put
  // back for the next test. The environment follows when `env` is destroyed after this body.
  ~settings_run() {
    base_url = saved_url;
    settings = saved_settings;
  }
  settings_outcome read(const std::vector<std::string>& args) {
    // The second argument holds the built-in site and CA file, the values expected when no other
    // source gives one.
    return read_settings(args, {"https://built.example", "/built/ca.pem"});
  }
  env_guard env;
  // Member initializers run before the constructor's body, so both copies are taken before
  // anything is read.
  std::string saved_url = base_url;
  run_settings saved_settings = settings;
};

// Checks the order option, variable, file, built-in value by leaving out the stronger sources row
// by row. The last two rows check that trailing slashes are cut from the site address.
TEST(Settings, EachValueComesFromTheFirstSourceThatGivesIt) {
  struct row {
    const char* option;  // nullptr: not given
    const char* variable;
    const char* file;
    const char* expected;
  };
  const row rows[] = {
      {"https://option.example", "https://variable.example", "https://file.example",
       "https://option.example"},
      {nullptr, "https://variable.example", "https://file.example", "https://variable.example"},
      {nullptr, nullptr, "https://file.example", "https://file.example"},
      {nullptr, "", "https://file.example", "https://file.example"},  // empty counts as unset
      {nullptr, nullptr, nullptr, "https://built.example"},
      {"https://option.example/", nullptr, nullptr, "https://option.example"},
      {"https://option.example/mirror//", nullptr, nullptr, "https://option.example/mirror"},
  };
  for (const auto& r : rows) {
    temp_dir config;
    if (r.file) config.write("velmarra/velmarra.ini", std::string("site = ") + r.file + "\n");
    settings_run run(config);
    // Set after the constructor has cleaned the environment, which could otherwise undo it. A
    // row's "" makes an empty variable, while nullptr leaves the clean state as it is.
    if (r.variable) run.env.set("VELMARRA_SITE", r.variable);
    std::vector<std::string> args;
    if (r.option) args = {"--site", r.option};
    settings_outcome outcome = run.read(args);
    // An exit status means that the program is to stop; without one the settings are in force and
    // the globals can be compared.
    ASSERT_FALSE(outcome.exit_status) << outcome.error;
    EXPECT_EQ(base_url, r.expected)
        << (r.option ? r.option : "-") << " / " << (r.variable ? r.variable : "-") << " / "
        << (r.file ? r.file : "-");
    // No row names a CA file, so the built-in one has to remain whatever gave the site.
    EXPECT_EQ(settings.ca_bundle, "/built/ca.pem");
  }
}

TEST(Settings, FileWithBomCrlfCommentsAndBlanks) {
  temp_dir config;
  config.write("certs/ca.pem", "-----BEGIN CERTIFICATE-----\n");
  // The commented-out proxy must not count, and the last line has no line end but still has to be
  // read. Blanks around keys and values are mixed with tabs on purpose.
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
  EXPECT_EQ(base_url, "https://file.example:8443/books");
  EXPECT_EQ(settings.proxy, "socks5h://127.0.0.1:1080");
  // Paths in the file are taken from the file's own folder.
  EXPECT_TRUE(fs::equivalent(settings.ca_bundle, config.path + "/certs/ca.pem"));
  EXPECT_EQ(settings.download_dir, config.path + "/velmarra/下载");
  // Nothing in the test makes this folder, so reading the settings must have created it.
  EXPECT_TRUE(fs::is_directory(settings.download_dir));

  // A file named on the command line replaces the default one.
  std::string other = config.write("other.ini", "site = https://other.example\n");
  outcome = run.read({"--settings=" + other});
  ASSERT_FALSE(outcome.exit_status) << outcome.error;
  EXPECT_EQ(base_url, "https://other.example");
  // The second read starts afresh: neither the default file's proxy nor the one left by the first
  // read carries over.
  EXPECT_EQ(settings.proxy, "");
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
    // rfind with position 0 matches only at the start, so this is a prefix test; details after the
    // expected text may vary.
    EXPECT_EQ(outcome.error.rfind("velmarra: " + file + r.problem, 0), 0u) << outcome.error;
    EXPECT_EQ(outcome.output, "");
  }
}

TEST(Settings, SystemProxyForms) {
  struct row {
    const char* server;
    const char* bypass;
    const char* proxy;
    const char* no_proxy;
  };
  // The https entry wins although http comes first in the string, and ftp is passed over. In the
  // long bypass row "a*b.org" has no libcurl form and is missing from the result.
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
  // The default input answers the program's prompts with "0" and then "q", one per line.
  testing::process_result run(std::vector<std::string> args,
                              std::vector<std::string> extra_env = {},
                              const std::string& input = "0\nq\n") {
    std::vector<std::string> env = testing::clean_settings_env(config.path);
    // Extra entries come after the clean ones. Tests that give XDG_CONFIG_HOME here count on the
    // later entry taking effect.
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    args.insert(args.begin(), VELMARRA_BINARY);
    return testing::run_program(args, env, input);
  }
  temp_dir config;
};

std::string exit_line(const testing::process_result& r) {
  // A program ended by a signal has no exit status and shows as -1. Only the first 200 bytes of
  // its output are kept, to keep failure messages short.
  return "status " + std::to_string(WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1) +
         ", stderr: " + r.err + ", stdout: " + r.out.substr(0, 200);
}

// Runs the program once per faulty setting and expects status 2, a single line on stderr naming
// the source or the problem, and no contact with the site.
TEST(SettingsProgram, BadSettingsStopBeforeAnyRequest) {
  testing::test_server site;
  // The site works and would answer, so an empty request list at the end shows that the program
  // stopped by itself.
  site.set("/", {pages::home({})});
  program_run p;
  std::string ca = testing::pki().ca_file;
  // A regular file, so no download folder can be created beneath it.
  std::string a_file = p.config.write("plain.txt", "x");
  // The first line is valid; the second has a colon for the equals sign, hence the ":2:" in the
  // expected message.
  std::string bad_file = p.config.write("bad.ini", "site = " + site.url() + "\nsite: other\n");
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* says;
  };
  // Valid settings that the rows build on, so that the added option or variable is the only thing
  // wrong.
  const std::vector<std::string> reach = {"--site", site.url(), "--ca-bundle", ca};
  auto with_reach = [&](std::vector<std::string> more) {
    more.insert(more.begin(), reach.begin(), reach.end());
    return more;
  };
  const row rows[] = {
      {with_reach({"--colour"}), {}, "未知的选项 --colour"},
      {with_reach({"books"}), {}, "多余的参数 books"},
      {with_reach({"--proxy"}), {}, "选项 --proxy 缺少值"},
      {with_reach({"--download-dir="}), {}, "选项 --download-dir 缺少值"},
      {{"--site", "ftp://127.0.0.1/", "--ca-bundle", ca}, {}, "--site: 站点地址无效"},
      {{"--ca-bundle", ca},
       {"VELMARRA_SITE=" + site.url() + "/?page=1"},
       "VELMARRA_SITE: 站点地址无效"},
      {{"--site", "https:/127.0.0.1", "--ca-bundle", ca}, {}, "--site: 站点地址无效"},
      {with_reach({"--proxy", "ftp://127.0.0.1:21"}), {}, "--proxy: 代理地址无效"},
      {reach, {"VELMARRA_PROXY=http://127.0.0.1:1/path"}, "VELMARRA_PROXY: 代理地址无效"},
      {{"--site", site.url(), "--ca-bundle", p.config.path + "/none.pem"}, {}, "无法读取证书文件"},
      {{"--site", site.url(), "--ca-bundle", p.config.path}, {}, "无法读取证书文件"},
      {with_reach({"--download-dir", a_file + "/sub"}), {}, "无法创建下载目录"},
      {with_reach({"--settings", p.config.path + "/none.ini"}), {}, "--settings: 设置文件不存在"},
      {reach,
       {"VELMARRA_SETTINGS=" + p.config.path + "/none.ini"},
       "VELMARRA_SETTINGS: 设置文件不存在"},
      {reach, {"VELMARRA_SETTINGS=" + bad_file}, ":2: 应为 \"键 = 值\" 形式的设置行"},
  };
  for (const auto& r : rows) {
    testing::process_result result = p.run(r.args, r.env);
    std::string label = ::testing::PrintToString(r.args) + ::testing::PrintToString(r.env);
    // WEXITSTATUS has a meaning only for a normal exit, so this has to hold before the status is
    // compared.
    ASSERT_TRUE(WIFEXITED(result.status)) << label;
    EXPECT_EQ(WEXITSTATUS(result.status), 2) << label << exit_line(result);
    EXPECT_EQ(result.out, "") << label;
    EXPECT_EQ(result.err.rfind("velmarra: ", 0), 0u) << label << result.err;
    EXPECT_NE(result.err.find(r.says), std::string::npos) << label << result.err;
    // The first line end is also the last character, so the message is exactly one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << label << result.err;
  }
  // Checked once after the loop, so it covers the runs of every row.
  EXPECT_TRUE(site.requests().empty());
}

TEST(SettingsProgram, HelpAndVersionTouchNothing) {
  testing::test_server site;
  program_run p;
  for (const char* flag : {"--help", "-h"}) {
    // A reachable site is given along with the flag, so that a request made by mistake would be
    // recorded.
    testing::process_result r = p.run({flag, "--site", site.url()});
    // This is the raw wait status; 0 means a normal exit with status 0.
    EXPECT_EQ(r.status, 0) << exit_line(r);
    EXPECT_EQ(r.out.rfind("用法: velmarra [选项]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--download-dir DIR"), std::string::npos);
    // The help shows the settings path worked out from the current environment, here inside the
    // test's own folder.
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
// The page also has a "全部" entry, but the separator follows directly after "玄幻", so the expected
// menu leaves it out.
const char* kHomeMenu = "[ s ] 搜索\n[ 0 ] 玄幻\n━━━━━━━━━━━━━━━━━━━━\n请输入: ";

// Gives the same site and CA by options in both spellings, by variables and by the default file,
// and expects the same single page load each time.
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
  // The file above holds working values, so the first three rows point XDG_CONFIG_HOME elsewhere
  // or empty it; otherwise the file could hide a source that is ignored. An empty value falls back
  // to the folder under HOME.
  const row rows[] = {
      {{"--site", site.url(), "--ca-bundle", ca}, {"XDG_CONFIG_HOME=/nonexistent"}},
      {{"--site=" + site.url() + "/", "--ca-bundle=" + ca}, {"XDG_CONFIG_HOME=/nonexistent"}},
      {{}, {"VELMARRA_SITE=" + site.url(), "VELMARRA_CA_BUNDLE=" + ca, "XDG_CONFIG_HOME="}},
      {{}, {}},  // the default settings file
  };
  for (const auto& r : rows) {
    // The server is shared by all rows; clearing it makes the targets below those of this run
    // alone.
    site.clear_requests();
    testing::process_result result = p.run(r.args, r.env);
    std::string label = ::testing::PrintToString(r.args) + ::testing::PrintToString(r.env);
    EXPECT_EQ(result.status, 0) << label << exit_line(result);
    EXPECT_NE(result.out.find(std::string("读取完成!\n")), std::string::npos)
        << label << result.out;
    EXPECT_NE(result.out.find(kHomeMenu), std::string::npos) << label << result.out;
    // One request for "/" exactly. For the row whose site ends in a slash this also shows that no
    // "//" is sent.
    EXPECT_EQ(site.targets(), std::vector<std::string>{"/"}) << label;
  }
  // Without the CA the site's certificate is refused: the settings really
  // carried it.
  site.clear_requests();
  // The empty file takes the place of the default one, which would supply the CA.
  testing::process_result untrusted =
      p.run({"--site", site.url(), "--settings", p.config.write("empty.ini", "")});
  EXPECT_NE(untrusted.out.find("请求出错,错误信息:"), std::string::npos) << untrusted.out;
}

// The proxy and the site both count over the whole test, so each expected number below includes
// the runs before it.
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
  // The tunnel names the site's host and port, which shows that the request went through the proxy
  // to the right place.
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"127.0.0.1:" + port});
  // By libcurl's own variable when no proxy setting is given.
  r = p.run(args({}), {"https_proxy=" + proxy.url()});
  EXPECT_NE(r.out.find(kHomeMenu), std::string::npos) << exit_line(r);
  // One tunnel from the option and one from the variable.
  EXPECT_EQ(proxy.tunnels().size(), 2u);
  // "none" goes direct, whatever the variables say; so does a setting file's
  // "none" under a variable's proxy.
  r = p.run(args({"--proxy", "none"}), {"https_proxy=" + proxy.url(), "all_proxy=" + proxy.url()});
  EXPECT_NE(r.out.find(kHomeMenu), std::string::npos) << exit_line(r);
  std::string ini = p.config.write("none.ini", "proxy = none\n");
  r = p.run(args({"--settings", ini}), {"https_proxy=" + proxy.url()});
  EXPECT_NE(r.out.find(kHomeMenu), std::string::npos) << exit_line(r);
  // Still two: neither of the runs with "none" opened a tunnel, though the variables named a
  // working proxy.
  EXPECT_EQ(proxy.tunnels().size(), 2u);
  // Four runs with one page each, two through the proxy and two direct, so the direct ones did
  // reach the site.
  EXPECT_EQ(site.targets().size(), 4u);
}

}  // namespace
}  // namespace velmarra
