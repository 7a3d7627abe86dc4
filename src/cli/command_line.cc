#include "cli/command_line.h"

#include <curl/curl.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/percent.h"
#include "base/text.h"
#include "settings/checks.h"
#include "settings/platform.h"

namespace velmarra {

namespace {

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

// The setters of the options' rows: a counting number into `member` (the
// largest it holds when the number is larger), or a flag that sets it.
template <auto member>
std::string set_counting(const std::string& value, command_request& request) {
  std::optional<int64_t> n = counting_number(value);
  if (!n) return "应为从 1 起的整数";
  using number = std::remove_reference_t<decltype(request.*member)>;
  constexpr auto kLargest = std::numeric_limits<number>::max();
  request.*member = static_cast<uint64_t>(*n) > static_cast<uint64_t>(kLargest)
                        ? kLargest
                        : static_cast<number>(*n);
  return {};
}

template <auto member>
std::string set_flag(const std::string& /*value*/, command_request& request) {
  request.*member = true;
  return {};
}

std::string set_title(const std::string& value, command_request& request) {
  request.title = trim(value);
  if (request.title.empty()) return "书名不能为空";
  return {};
}

constexpr auto kOptions = std::to_array<command_option>({
    {"--page", "N", "第几页(从 1 起的整数)",
     command_bits({command_kind::list, command_kind::search}),
     set_counting<&command_request::page>},
    {"--file", "N", "每本书只保存第 N 个文件(从 1 起的整数)", command_bits({command_kind::get}),
     set_counting<&command_request::file>},
    {"--skip-existing", "",
     "下载目录里已有同名文件,或另一次运行正在写入它时,\n"
     "不再下载,输出 \"已存在: 路径\"",
     command_bits({command_kind::get}), set_flag<&command_request::skip_existing>},
    {"--title", "T", "EPUB 的书名(默认为文件名去掉 .txt)", command_bits({command_kind::epub}),
     set_title},
    {"--json", "", "输出一个 JSON 文档,而不是每行一项、以制表符分隔的文本", kEveryCommand,
     set_flag<&command_request::json>},
});

// The program's own, which the parse and the help take apart from the
// tables.
constexpr std::string_view kHelp = "-h, --help";
constexpr std::string_view kHelpHelp = "显示本说明并退出";
constexpr std::string_view kVersion = "-V, --version";
constexpr std::string_view kVersionHelp = "显示版本并退出";

// Whether the command `c` takes the option `o`.
bool command_takes(const command_word& c, const command_option& o) {
  return (o.commands & command_bits({c.kind})) != 0;
}

// Whether `o` is one of `c`'s own options, not one of every command's.
bool own_option(const command_option& o, const command_word& c) {
  return command_takes(c, o) && o.commands != kEveryCommand;
}

constexpr auto kCommands = std::to_array<command_word>({
    {"home", command_kind::home, "", argument_kind::none, "首页的分类,每个分类的书和更多链接",
     "列出首页的分类:每个分类先是一行 category、标题、更多链接,\n"
     "再是它的书,每本一行 book、书名、链接。\n"},
    {"latest", command_kind::latest, "", argument_kind::none, "最新列表",
     "列出最新列表的书,每本一行:书名、链接。\n"},
    {"rank", command_kind::rank, "[LINK]", argument_kind::optional_link,
     "四个排行(年度、季度、月度、每周)",
     "列出排行页的四个排行,每本书一行:排行(year、quarter、month、week)、名次、书名、链接。\n"
     "不给 LINK 时,先读取首页,用第一个含 \"/rank.html\" 的更多链接。\n"},
    {"list", command_kind::list, "LINK", argument_kind::link, "分类列表的一页",
     "列出分类列表 LINK(首页给出的更多链接)第 N 页(默认第 1 页)的书,每本一行:书名、链接。\n"
     "最新列表和排行榜的链接请用 velmarra latest 和 velmarra rank LINK。\n"},
    {"search", command_kind::search, "TITLE", argument_kind::title, "按书名搜索",
     "按书名 TITLE 搜索,列出第 N 页(默认第 1 页)的结果,每本一行:书名、链接。\n"},
    {"book", command_kind::book, "LINK", argument_kind::link, "书籍详情和下载链接",
     "显示书籍 LINK 的详情:title、size、description、download(下载页地址)各一行,\n"
     "再是下载页的每个文件一行:file、名称、链接。\n"},
    {"get", command_kind::get, "LINK [LINK…]", argument_kind::links,
     "保存书籍的下载文件到下载目录(未设置时为当前目录);\n"
     "LINK 为 - 时从标准输入读取链接",
     "把每本书 LINK 的下载文件(全部,或第 N 个,从 1 数起)依次保存到下载目录\n"
     "(--download-dir;未设置时保存到当前目录),每个文件一行 \"已保存: 路径\"。\n"
     "一本书失败时写出它的错误,再接着下一本。\n"
     "\n"
     "LINK 为 - 时从标准输入读取链接,每行一个:空行和以 # 开头的行跳过,\n"
     "含制表符的行取最后一栏,所以 velmarra latest | velmarra get - 可以保存\n"
     "列表里的每本书。\n"
     "\n"
     "要了不止一本书时,一本书的错误前面写出它的链接(\"LINK: 错误\"),\n"
     "没有可保存文件的书写出 \"没有找到下载链接:LINK\" 并算作失败,\n"
     "最后在标准错误写一行 \"共 N 本:已保存 K 个文件,F 本失败\":\n"
     "K 是这次保存的文件;--skip-existing 找到了已有的文件时,\n"
     "\",F 本失败\" 之前还有 \",已存在 E 个\"。\n"
     "--json 输出 {\"saved\": [路径], \"existing\": [路径],\n"
     "\"failed\": [{\"link\", \"error\"}]}:saved 是这次保存的文件,\n"
     "existing 是 --skip-existing 找到的已有文件。\n"
     "\n"
     "要了多本书时,最多同时进行 --parallel 个请求(默认 4):HTTP/2 的站点\n"
     "在一个连接里同时进行,HTTP/1.1 的站点在一个连接上一个接一个;\n"
     "输出仍按给出的顺序。站点回答 429 或 503 时,按它要求的时间暂停\n"
     "向它发出的所有请求再重试;要求等待超过 60 秒时不再发出请求,\n"
     "没有完成的书写出 \"站点要求等待 N 秒后再试\"。\n"},
    {"epub", command_kind::epub, "FILE [FILE…]", argument_kind::files,
     "把磁盘上的文本文件做成 EPUB 电子书",
     "为每个文本文件 FILE 生成一本 EPUB 电子书,放在它旁边\n"
     "(设置了下载目录 --download-dir 时放在下载目录里),每本一行 \"已保存: 路径\"。\n"
     "书名取 --title,未给出时取文件名去掉 .txt;文件名为 \"书名.epub\",\n"
     "已有同名文件时为 \"书名 (1).epub\",不会覆盖。\n"
     "文件的编码自动识别(UTF-8、UTF-16、GB18030);章节按内置规则或\n"
     "--chapter-pattern 划分。读不了的文件和不是文本的文件(空文件、含 NUL 字符)\n"
     "写出它的错误,再接着下一个。\n"
     "--json 输出 {\"saved\": [路径], \"failed\": [{\"file\", \"error\"}]}。\n"},
    {"check", command_kind::check, "", argument_kind::none,
     "检查设置、网络和站点的页面,说明哪一步出了问题、该怎么办",
     "逐步检查:设置、域名解析、连接、安全连接、首页,再用各类页面的读取方式\n"
     "读首页分类、最新列表、分类列表、排行榜、书籍详情、下载页和搜索。\n"
     "每步一行:[通过]、[注意]、[失败] 或 [跳过],后面是找到了什么或出了什么问题;\n"
     "失败的一步后面跟一行 \"建议:\",说明该怎么办。最多发出 8 个请求,不下载文件。\n"
     "没有一步失败时退出状态为 0,有一步失败时为 1。\n"},
});

constexpr std::string_view kExitStatuses =
    "退出状态:0 完成;1 读取或保存失败;2 用法或设置有误;3 什么也没找到。\n";

// "  NAME VALUE  HELP" with HELP from the 24th column; a longer head puts
// HELP on a line of its own, and each further line of HELP is indented the
// same.
std::string help_line(std::string_view head, std::string_view help) {
  constexpr size_t kHelpColumn = 23;
  std::string line = "  ";
  line += head;
  if (line.size() + 1 > kHelpColumn) {
    line += '\n';
    line.append(kHelpColumn, ' ');
  } else {
    line.append(kHelpColumn - line.size(), ' ');
  }
  for (size_t end; (end = help.find('\n')) != std::string_view::npos;) {
    line += help.substr(0, end + 1);
    line.append(kHelpColumn, ' ');
    help.remove_prefix(end + 1);
  }
  line += help;
  line += '\n';
  return line;
}

// The ASCII `names` joined by "、", which takes two columns, on lines of
// at most 80 columns: a line breaks before a name that would end past the
// 80th. The first line starts at column `column`.
std::string name_list(const std::vector<std::string_view>& names, size_t column) {
  constexpr size_t kLineWidth = 80;
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      text += "、";
      column += 2;
      if (column + names[i].size() > kLineWidth) {
        text += "\n";
        column = 0;
      }
    }
    text += names[i];
    column += names[i].size();
  }
  return text;
}

std::string option_line(std::string_view name, std::string_view value_name, std::string_view help) {
  std::string head(name);
  if (!value_name.empty()) head += " " + std::string(value_name);
  return help_line(head, help);
}

std::string option_usage(const command_option& o) {
  std::string text = " [" + std::string(o.name);
  if (!o.value_name.empty()) text += " " + std::string(o.value_name);
  return text + "]";
}

// The usage of a command after "velmarra ", with its own options.
std::string usage(const command_word& c) {
  std::string text(c.word);
  if (!c.arguments.empty()) text += " " + std::string(c.arguments);
  for (const auto& o : kOptions) {
    if (own_option(o, c)) text += option_usage(o);
  }
  return text;
}

std::string general_help() {
  std::string text =
      "用法: velmarra [选项]\n"
      "      velmarra [选项] 命令 [参数] [--json]\n"
      "\n"
      "在终端里浏览小说下载站:分类、最新列表、排行、按书名搜索、书籍详情和下载链接。\n"
      "\n"
      "命令(给脚本用:不进入菜单,输出每行一项、以制表符分隔,或加 --json 输出 JSON):\n";
  for (const auto& c : kCommands) text += help_line(usage(c), c.summary);
  text += "每个命令的说明见 velmarra 命令 --help。\n";
  text +=
      "LINK 是网站给出或命令输出的链接:以 / 开头的补上网站地址,\n"
      "以 http:// 或 https:// 开头的照原样使用。\n";
  text += kExitStatuses;
  text += "\n选项:\n";
  for (const auto& o : setting_options()) text += option_line(o.option, o.value_name, o.help);
  text += option_line(kHelp, "", kHelpHelp);
  text += option_line(kVersion, "", kVersionHelp);
  std::vector<std::string_view> variables;
  for (const auto& o : setting_options()) variables.push_back(o.variable);
  text +=
      "\n"
      "这些设置也可以用环境变量给出(";
  text += name_list(variables, 30);  // the columns of the words before the list
  text +=
      "),或写在设置文件里,每行一项,\n"
      "如 \"site = https://example.com\"(以 # 或 ; 开头的行是注释)。\n"
      "优先顺序:命令行选项、环境变量、设置文件、内置的默认值。\n"
      "未设置代理时使用 https_proxy、http_proxy、all_proxy、no_proxy 环境变量"
      "(Windows 上再看系统代理)。\n"
      "\n"
      "默认的设置文件(找到的第一个):\n";
  for (const auto& f : default_settings_files()) text += "  " + f + "\n";
  return text;
}

std::string command_help(const command_word& c) {
  std::string text = "用法: velmarra [选项] " + usage(c);
  for (const auto& o : kOptions) {
    if (command_takes(c, o) && !own_option(o, c)) text += option_usage(o);
  }
  text += "\n\n";
  text += c.details;
  text += "\n选项:\n";
  for (const auto& o : kOptions) {
    if (own_option(o, c)) text += option_line(o.name, o.value_name, o.help);
  }
  for (const auto& o : kOptions) {
    if (command_takes(c, o) && !own_option(o, c)) text += option_line(o.name, o.value_name, o.help);
  }
  text += option_line(kHelp, "", kHelpHelp);
  std::vector<std::string_view> options;
  for (const auto& o : setting_options()) options.push_back(o.option);
  // 10: the columns of "设置选项(".
  text += "设置选项(" + name_list(options, 10) + ")可以写在命令前后,\n见 velmarra --help。\n\n";
  text += kExitStatuses;
  return text;
}

std::string version_text() {
  return std::string("Velmarra小说下载器 v") + VELMARRA_VERSION + "\n" + curl_version() + "\n";
}

// The option that CLI11's `message` names, for "选项 X 缺少值".
std::string option_in(const std::string& message) {
  for (const auto& o : setting_options()) {
    if (message.find(o.option) != std::string::npos) return std::string(o.option);
  }
  for (const auto& o : kOptions) {
    if (message.find(o.name) != std::string::npos) return std::string(o.name);
  }
  return {};
}

// The arguments of a command, and the value of each of kOptions, as parsed.
struct parsed_options {
  std::optional<std::string> argument;
  std::vector<std::string> links;  // of a command that takes links
  struct value {
    std::optional<std::string> text;  // an option's
    bool flag = false;                // a flag's
  };
  std::array<value, kOptions.size()> values;
};

// The command word nearest to `word`, when one is close enough to be what
// was meant (at most two edits away, ASCII case aside); the first of
// kCommands among equals.
std::optional<std::string_view> nearest_command(std::string_view word) {
  constexpr size_t kClose = 2;
  const std::string lower = ascii_lower(std::string(word));
  std::optional<std::string_view> nearest;
  size_t best = kClose + 1;
  for (const auto& c : kCommands) {
    const size_t d = edit_distance(lower, c.word, kClose);
    if (d < best) {
      best = d;
      nearest = c.word;
    }
  }
  return nearest;
}

// The line for `word`, taken for a command word that is none; the word is
// left out when it may hold a password.
std::string unknown_command(const std::string& word) {
  std::string line = "未知的命令";
  if (!word.empty() && quotable(word)) line += " " + word;
  line += "(";
  if (auto nearest = nearest_command(word)) line += "是不是 " + std::string(*nearest) + "?";
  line += "见 velmarra --help)";
  return line;
}

// Adds the option `name` of a table's row to `app`: a flag when it has no
// `value_name`, which sets `flag`; else an option whose last value given is
// kept in `text`.
CLI::Option* add_row(CLI::App& app, std::string_view name, std::string_view value_name,
                     std::optional<std::string>& text, bool& flag) {
  if (value_name.empty()) return app.add_flag(std::string(name), flag);
  return app.add_option(std::string(name), text)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

}  // namespace

command_line read_command_line(const std::vector<std::string>& args) {
  command_line line;
  auto fail = [&line](const std::string& problem, const std::string& origin = "") {
    line.exit_status = 2;
    line.error = bad(origin, problem).line + "\n";
    return line;
  };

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
  const auto settings = setting_options();
  // A setting that takes no value is a flag; given, it says "yes" (and
  // "no" when it is given as "--epub=no", which CLI11 reads as false).
  std::array<bool, setting_count + 1> setting_flags{};
  std::array<const CLI::Option*, setting_count + 1> setting_rows{};
  for (size_t i = 0; i < settings.size(); ++i) {
    auto& value = i < setting_count ? line.settings.values[i] : line.settings.settings_file;
    setting_rows[i] =
        add_row(app, settings[i].option, settings[i].value_name, value, setting_flags[i]);
  }
  parsed_options parsed;
  // Given twice, an option of a command is told as such after the parse,
  // not as CLI11's mismatch of values.
  std::vector<const CLI::Option*> once;
  for (const auto& c : kCommands) {
    CLI::App* sub = app.add_subcommand(std::string(c.word));
    sub->set_help_flag();
    sub->allow_extras();
    sub->fallthrough();
    if (c.takes == argument_kind::links || c.takes == argument_kind::files) {
      sub->add_option("links", parsed.links);
    } else {
      sub->add_option("argument", parsed.argument);
    }
    for (size_t i = 0; i < kOptions.size(); ++i) {
      const command_option& o = kOptions[i];
      if (!command_takes(c, o)) continue;
      CLI::Option* added =
          add_row(*sub, o.name, o.value_name, parsed.values[i].text, parsed.values[i].flag);
      if (!o.value_name.empty()) once.push_back(added);
    }
  }
  app.require_subcommand(0, 1);

  // After "--" everything is an argument, even what begins with "-".
  const auto mark = std::find(args.begin(), args.end(), "--");
  const std::vector<std::string> after_mark(mark == args.end() ? mark : mark + 1, args.end());
  // CLI11 takes its arguments from the back of the vector. A settings option
  // given as "--name=" has an empty value, refused as missing later, where
  // CLI11 would take the next argument for it.
  // A flag of the settings given a value it does not take.
  const auto flag_given_value = [&fail](const std::string& option) {
    std::string line = "选项 " + option;
    line += " 不带值(也可以写作 " + option;
    line += "=yes 或 " + option;
    line += "=no)";
    return fail(line);
  };
  std::vector<std::string> reversed;
  for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
    bool empty_value = false;
    for (const auto& o : settings) {
      if (arg->size() != o.option.size() + 1 || !arg->ends_with('=') ||
          !arg->starts_with(o.option) || arg.base() > mark) {
        continue;
      }
      if (o.value_name.empty()) return flag_given_value(std::string(o.option));
      empty_value = true;
    }
    if (empty_value) {
      reversed.emplace_back();
      reversed.push_back(arg->substr(0, arg->size() - 1));
    } else {
      reversed.push_back(*arg);
    }
  }
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::string option = option_in(e.what());
    for (const auto& o : settings) {
      if (o.value_name.empty() && o.option == option) return flag_given_value(option);
    }
    return fail(option.empty() ? "选项缺少值" : "选项 " + option + " 缺少值");
  }
  for (size_t i = 0; i < settings.size(); ++i) {
    if (!settings[i].value_name.empty() || setting_rows[i]->count() == 0) continue;
    (i < setting_count ? line.settings.values[i] : line.settings.settings_file) =
        setting_flags[i] ? "yes" : "no";
  }
  const command_word* chosen = nullptr;
  for (const auto& c : kCommands) {
    if (app.got_subcommand(std::string(c.word))) chosen = &c;
  }
  // The program takes no argument of its own, so the first argument before
  // "--" that is no option is its command word; one that names no command
  // is a mistyped one. An argument before a command word is such a word
  // too; a command word after "--" is an argument, and the program takes
  // none.
  if (chosen != nullptr) {
    const auto word = std::find(args.begin(), mark, chosen->word);
    for (const auto& extra : app.remaining(false)) {
      if (!extra.starts_with("-") && std::find(args.begin(), word, extra) != word) {
        chosen = nullptr;
        break;
      }
    }
    if (chosen != nullptr && word == mark) {
      return fail("多余的参数 " + std::string(chosen->word) + "(velmarra 不接受参数,见 --help)");
    }
  }

  if (chosen == nullptr) {
    for (const auto& extra : app.remaining(true)) {
      if (extra == "--") continue;
      if (extra.starts_with("-")) {
        std::string option = extra.substr(0, extra.find('='));
        if (!quotable(option)) return fail("未知的选项(见 --help)");
        return fail("未知的选项 " + option + "(见 --help)");
      }
      if (std::find(args.begin(), mark, extra) != mark) return fail(unknown_command(extra));
      if (!quotable(extra)) return fail("多余的参数(velmarra 不接受参数,见 --help)");
      return fail("多余的参数 " + extra + "(velmarra 不接受参数,见 --help)");
    }
    if (help || version) {
      line.exit_status = 0;
      line.output = help ? general_help() : version_text();
    }
    return line;
  }

  const std::string see = "(见 velmarra " + std::string(chosen->word) + " --help)";
  // "WHAT QUOTED(see ...)", QUOTED left out when it may hold a password.
  auto naming = [&see](std::string what, const std::string& quoted) {
    if (!quoted.empty() && quotable(quoted)) {
      what += ' ';
      what += quoted;
    }
    what += see;
    return what;
  };
  if (help) {
    line.exit_status = 0;
    line.output = command_help(*chosen);
    return line;
  }
  // The version belongs to the program, not to a command.
  if (version) {
    bool short_form = std::find(args.begin(), args.end(), "-V") != args.end();
    return fail(naming("未知的选项", short_form ? "-V" : "--version"));
  }
  for (const CLI::Option* option : once) {
    if (option->count() > 1) return fail("选项 " + option->get_name() + " 只能给一次" + see);
  }
  bool mark_seen = false;
  std::vector<std::string> links_after_mark = after_mark;
  for (const auto& extra : app.remaining(true)) {
    // CLI11 keeps the "--" that ends the options among what it did not take.
    if (extra == "--" && !mark_seen) {
      mark_seen = true;
      continue;
    }
    // What follows the mark is get's links, CLI11 leaving all but those
    // it took before the mark.
    if (chosen->takes == argument_kind::links || chosen->takes == argument_kind::files) {
      auto link = std::find(links_after_mark.begin(), links_after_mark.end(), extra);
      if (link != links_after_mark.end()) {
        links_after_mark.erase(link);
        parsed.links.push_back(extra);
        continue;
      }
    }
    if (extra.starts_with("-") &&
        std::find(after_mark.begin(), after_mark.end(), extra) == after_mark.end()) {
      return fail(naming("未知的选项", extra.substr(0, extra.find('='))));
    }
    return fail(naming("多余的参数", extra));
  }

  command_request& request = line.command.emplace();
  request.kind = chosen->kind;
  const auto& argument = parsed.argument;
  switch (chosen->takes) {
    case argument_kind::none:
      if (argument) return fail(naming("多余的参数", *argument));
      break;
    case argument_kind::links:
      request.links = parsed.links;
      if (request.links.empty() ||
          std::any_of(request.links.begin(), request.links.end(),
                      [](const std::string& link) { return link.empty(); })) {
        return fail("缺少链接 LINK" + see);
      }
      if (std::find(request.links.begin(), request.links.end(), "-") != request.links.end()) {
        if (request.links.size() > 1) return fail("链接 - 不能和其他链接同时给出" + see);
        request.links.clear();
        request.links_from_input = true;
      }
      for (const auto& link : request.links) {
        if (std::string problem = site_link_problem(link); !problem.empty()) return fail(problem);
      }
      break;
    case argument_kind::files:
      request.links = parsed.links;
      if (request.links.empty() ||
          std::any_of(request.links.begin(), request.links.end(),
                      [](const std::string& file) { return file.empty(); })) {
        return fail("缺少文件 FILE" + see);
      }
      break;
    case argument_kind::title:
      request.argument = trim(argument.value_or(""));
      if (request.argument.empty()) return fail("书名不能为空" + see);
      break;
    case argument_kind::link:
    case argument_kind::optional_link:
      if (chosen->takes == argument_kind::link && (!argument || argument->empty())) {
        return fail("缺少链接 LINK" + see);
      }
      request.argument = argument.value_or("");
      // Every LINK is the site's. The latest list's own more link,
      // "map.html", is a link of the site's that list refuses with the
      // command to use.
      if (!request.argument.empty() &&
          !(chosen->kind == command_kind::list && request.argument == "map.html")) {
        if (std::string problem = site_link_problem(request.argument); !problem.empty()) {
          return fail(problem);
        }
      }
      break;
  }
  for (size_t i = 0; i < kOptions.size(); ++i) {
    const command_option& o = kOptions[i];
    const parsed_options::value& given = parsed.values[i];
    if (!command_takes(*chosen, o)) continue;
    std::string problem;
    if (o.value_name.empty() && given.flag) problem = o.set("", request);
    if (!o.value_name.empty() && given.text) problem = o.set(*given.text, request);
    if (!problem.empty()) return fail(problem, std::string(o.name));
  }
  return line;
}

std::span<const command_option> command_options() { return kOptions; }

std::span<const command_word> command_words() { return kCommands; }

std::string shown_link(std::string_view link) {
  const size_t scheme_end = link.find("://");
  const size_t at = link.rfind('@');
  if (scheme_end == std::string_view::npos || at == std::string_view::npos || at < scheme_end) {
    return std::string(link);
  }
  return std::string(link.substr(0, scheme_end + 3)) + "***" + std::string(link.substr(at));
}

std::string site_link_problem(std::string_view link) {
  const bool control = std::any_of(link.begin(), link.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (!control && (link.starts_with('/') || is_web_address(link))) return {};
  return "不是站点的链接:" + shown_link(link) + "(应以 / 或 http:// https:// 开头)";
}

}  // namespace velmarra
