#include "commands/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.h"
#include "settings/checks.h"
#include "settings/settings.h"

namespace velmarra {

namespace {

struct command_word {
  std::string_view word;
  command_kind kind;
  std::string_view usage;    // after "velmarra "
  std::string_view summary;  // one line for the general help
  std::string_view details;  // the command's own help, after its usage
};

constexpr std::array<command_word, 7> kCommands = {{
    {"home", command_kind::home, "home [--json]", "首页的分类,每个分类的书和\"更多\"链接",
     "列出首页的分类:每个分类先是一行 category、标题、更多链接,\n"
     "再是它的书,每本一行 book、书名、链接。\n"},
    {"latest", command_kind::latest, "latest [--json]", "最新列表",
     "列出最新列表的书,每本一行:书名、链接。\n"},
    {"rank", command_kind::rank, "rank [LINK] [--json]", "四个排行(年度、季度、月度、每周)",
     "列出排行页的四个排行,每本书一行:排行(year、quarter、month、week)、名次、书名、链接。\n"
     "不给 LINK 时,先读取首页,用第一个含 \"/rank.html\" 的更多链接。\n"},
    {"list", command_kind::list, "list LINK [--page N] [--json]", "分类列表的一页",
     "列出分类列表 LINK(首页给出的更多链接)第 N 页(默认第 1 页)的书,每本一行:书名、链接。\n"},
    {"search", command_kind::search, "search TITLE [--page N] [--json]", "按书名搜索",
     "按书名 TITLE 搜索,列出第 N 页(默认第 1 页)的结果,每本一行:书名、链接。\n"},
    {"book", command_kind::book, "book LINK [--json]", "书籍详情和下载链接",
     "显示书籍 LINK 的详情:title、size、description、download(下载页地址)各一行,\n"
     "再是下载页的每个文件一行:file、名称、链接。\n"},
    {"get", command_kind::get, "get LINK [--file N] [--json]", "保存书籍的下载文件",
     "把书籍 LINK 的下载文件(全部,或第 N 个,从 1 数起)保存到下载目录\n"
     "(--download-dir;未设置时保存到当前目录),每个文件一行 \"已保存: 路径\"。\n"},
}};

const command_word* find_command(std::string_view word) {
  for (const auto& c : kCommands) {
    if (c.word == word) return &c;
  }
  return nullptr;
}

bool takes_value(std::string_view arg) {
  for (auto option : settings_options()) {
    if (arg == option) return true;
  }
  return false;
}

std::string command_help(const command_word& c) {
  std::string text = "用法: velmarra [选项] ";
  text += c.usage;
  text += "\n\n";
  text += c.details;
  text +=
      "\n"
      "选项:\n";
  if (c.kind == command_kind::list || c.kind == command_kind::search) {
    text += "  --page N             第几页(从 1 起的整数)\n";
  }
  if (c.kind == command_kind::get) {
    text += "  --file N             只保存第 N 个文件(从 1 起的整数)\n";
  }
  text +=
      "  --json               输出一个 JSON 文档,而不是每行一项、以制表符分隔的文本\n"
      "  -h, --help           显示本说明并退出\n"
      "设置选项(--site、--ca-bundle、--proxy、--download-dir、--settings)可以写在命令前后,\n"
      "见 velmarra --help。\n"
      "\n"
      "退出状态:0 完成;1 读取或保存失败;2 用法或设置有误;3 什么也没找到。\n";
  return text;
}

// A whole number from 1 in ASCII digits, leading zeros allowed, or nothing.
// One too large to hold is taken as the largest that is held: a page or
// file number past every last one, as it is.
std::optional<int64_t> counting_number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
  }
  if (value < 1) return std::nullopt;
  return value;
}

// The option that CLI11's `message` names, for "选项 X 缺少值".
std::string option_in(const std::string& message) {
  for (auto option : settings_options()) {
    if (message.find(option) != std::string::npos) return std::string(option);
  }
  for (const char* option : {"--page", "--file"}) {
    if (message.find(option) != std::string::npos) return option;
  }
  return {};
}

}  // namespace

bool names_command(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (takes_value(arg)) {
      ++i;
      continue;
    }
    if (arg.starts_with("-")) continue;
    return find_command(arg) != nullptr;
  }
  return false;
}

command_parse parse_command_line(const std::vector<std::string>& args) {
  command_parse parse;
  auto fail = [&parse](const std::string& origin, const std::string& problem) {
    parse.exit_status = 2;
    parse.error = bad(origin, problem).line + "\n";
    return parse;
  };

  CLI::App app;
  // A site path such as "/post/1" is an argument on every platform, never a
  // Windows-style "/option" (CLI11's default on Windows).
  app.allow_windows_style_options(false);
  app.set_help_flag();
  app.allow_extras();
  bool help = false;
  app.add_flag("-h,--help", help);
  const auto options = settings_options();
  std::vector<std::vector<std::string>> settings(options.size());
  for (size_t i = 0; i < options.size(); ++i) {
    app.add_option(std::string(options[i]), settings[i]);
  }
  std::optional<std::string> argument;
  std::optional<std::string> page;
  std::optional<std::string> file;
  bool json = false;
  // Given twice, --page or --file is told as such after the parse, not as
  // CLI11's mismatch of values.
  std::vector<const CLI::Option*> once;
  for (const auto& c : kCommands) {
    CLI::App* sub = app.add_subcommand(std::string(c.word));
    sub->set_help_flag();
    sub->allow_extras();
    sub->fallthrough();
    sub->add_option("argument", argument);
    if (c.kind == command_kind::list || c.kind == command_kind::search) {
      once.push_back(
          sub->add_option("--page", page)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast));
    }
    if (c.kind == command_kind::get) {
      once.push_back(
          sub->add_option("--file", file)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast));
    }
    sub->add_flag("--json", json);
  }
  app.require_subcommand(1, 1);

  // The order of the settings options among themselves is kept: the
  // settings reader decides which of several wins.
  std::vector<std::string> order;
  // After "--" everything is an argument, even what begins with "-".
  std::vector<std::string> after_mark;
  for (auto arg = args.begin(); arg != args.end(); ++arg) {
    if (*arg == "--") {
      after_mark.assign(arg + 1, args.end());
      break;
    }
    std::string name = arg->substr(0, arg->find('='));
    if (takes_value(name)) order.push_back(name);
  }
  try {
    // CLI11 takes its arguments from the back of the vector.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& e) {
    std::string option = option_in(e.what());
    return fail("", option.empty() ? "选项缺少值" : "选项 " + option + " 缺少值");
  }
  const command_word* chosen = nullptr;
  for (const auto& c : kCommands) {
    if (app.got_subcommand(std::string(c.word))) chosen = &c;
  }
  if (chosen == nullptr) return fail("", "缺少命令(见 --help)");
  const std::string see = "(见 velmarra " + std::string(chosen->word) + " --help)";
  if (help) {
    parse.exit_status = 0;
    parse.output = command_help(*chosen);
    return parse;
  }
  // "WHAT QUOTED(see ...)", QUOTED left out when it may hold a password.
  auto naming = [&see](std::string what, const std::string& quoted) {
    if (!quoted.empty() && quotable(quoted)) {
      what += ' ';
      what += quoted;
    }
    what += see;
    return what;
  };
  for (const CLI::Option* option : once) {
    if (option->count() > 1) return fail("", "选项 " + option->get_name() + " 只能给一次" + see);
  }
  bool mark_seen = false;
  for (const auto& extra : app.remaining(true)) {
    // CLI11 keeps the "--" that ends the options among what it did not take.
    if (extra == "--" && !mark_seen) {
      mark_seen = true;
      continue;
    }
    if (extra.starts_with("-") &&
        std::find(after_mark.begin(), after_mark.end(), extra) == after_mark.end()) {
      return fail("", naming("未知的选项", extra.substr(0, extra.find('='))));
    }
    return fail("", naming("多余的参数", extra));
  }

  command_request& request = parse.request;
  request.kind = chosen->kind;
  request.json = json;
  switch (chosen->kind) {
    case command_kind::home:
    case command_kind::latest:
      if (argument) return fail("", naming("多余的参数", *argument));
      break;
    case command_kind::rank:
      request.argument = argument.value_or("");
      break;
    case command_kind::search:
      request.argument = trim(argument.value_or(""));
      if (request.argument.empty()) return fail("", "书名不能为空" + see);
      break;
    case command_kind::list:
    case command_kind::book:
    case command_kind::get:
      if (!argument || argument->empty()) return fail("", "缺少链接 LINK" + see);
      request.argument = *argument;
      break;
  }
  if (page) {
    auto n = counting_number(*page);
    if (!n) return fail("--page", "应为从 1 起的整数");
    request.page = *n;
  }
  if (file) {
    auto n = counting_number(*file);
    if (!n) return fail("--file", "应为从 1 起的整数");
    request.file = static_cast<uint64_t>(*n) > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(*n);
  }
  std::vector<size_t> taken(options.size());
  for (const auto& name : order) {
    for (size_t i = 0; i < options.size(); ++i) {
      if (name != options[i] || taken[i] >= settings[i].size()) continue;
      request.settings_args.push_back(name + "=" + settings[i][taken[i]++]);
    }
  }
  return parse;
}

}  // namespace velmarra
