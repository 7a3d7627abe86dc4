// The command line's tables against what is kept beside them by hand: the
// bash completion offers every command word and option where it may stand,
// and completes a value as a value (run in bash, as bash calls it, with and
// without bash-completion's helpers); the documents name every option and
// variable.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "settings/settings.h"
#include "testing/folder.h"
#include "testing/process.h"

namespace velmarra {
namespace {

// Reads command lines from standard input, one a line, and writes for each
// the completions of its last word on one line, separated by blanks. The
// words are split at blanks alone; a line ending in a blank completes an
// empty word. Run in an empty folder, so that a file name completes to
// nothing.
constexpr const char* kCompleter = R"(
cd "$3" || exit 1
if [[ -n $2 ]]; then . "$2"; fi
. "$1"
registered=$(complete -p velmarra)
function=${registered#*-F }
function=${function%% *}
while IFS= read -r line; do
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$function" velmarra "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[*]}"
done
)";

const std::string kCompletion =
    std::string(VELMARRA_SOURCE_DIR) + "/packaging/completion/velmarra.bash";
constexpr const char* kLoader = "/usr/share/bash-completion/bash_completion";

using offers = std::set<std::string>;

// The completions of each of `lines`, with bash-completion's `loader`
// sourced first when it is given.
std::vector<offers> complete(const std::vector<std::string>& lines, const std::string& loader) {
  testing::temp_folder empty;
  std::string input;
  for (const auto& l : lines) input += l + "\n";
  testing::process_result r = testing::run_program(
      {"/bin/bash", "-c", kCompleter, "bash", kCompletion, loader, empty.path}, {}, input);
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
  std::vector<offers> all;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    offers words;
    std::istringstream split(line);
    for (std::string w; split >> w;) words.insert(w);
    all.push_back(words);
  }
  EXPECT_EQ(all.size(), lines.size()) << r.err;
  all.resize(lines.size());
  return all;
}

bool takes(const command_word& c, const command_option& o) {
  return (o.commands & command_bits({c.kind})) != 0;
}

TEST(Completion, OffersEveryWordAndOptionOfTheTables) {
  const auto settings = setting_options();
  const auto words = command_words();
  const auto options = command_options();
  const command_word* get = nullptr;
  for (const auto& c : words) {
    if (c.kind == command_kind::get) get = &c;
  }
  ASSERT_NE(get, nullptr);

  // Each case: a line, what must be offered and what must not.
  struct row {
    std::string line;
    offers has;
    offers lacks;
  };
  std::vector<row> rows;
  offers every_word;
  for (const auto& c : words) every_word.insert(std::string(c.word));
  offers all_settings;
  for (const auto& s : settings) all_settings.insert(std::string(s.option));
  offers all_command_options;
  for (const auto& o : options) all_command_options.insert(std::string(o.name));

  rows.push_back({"velmarra ", every_word, all_command_options});
  row before{"velmarra --", all_settings, all_command_options};
  before.has.insert({"--help", "--version"});
  rows.push_back(before);
  for (const auto& c : words) {
    row r{"velmarra " + std::string(c.word) + " --", all_settings, {}};
    r.has.insert("--help");
    for (const auto& o : options) (takes(c, o) ? r.has : r.lacks).insert(std::string(o.name));
    rows.push_back(r);
  }
  offers get_options;
  for (const auto& o : options) {
    if (takes(*get, o)) get_options.insert(std::string(o.name));
  }
  // A value is no command word; the completion goes on after it.
  offers words_and_options = every_word;
  words_and_options.insert(all_settings.begin(), all_settings.end());
  words_and_options.insert(all_command_options.begin(), all_command_options.end());
  for (const auto& s : settings) {
    if (s.value_name.empty()) continue;
    const std::string option(s.option);
    rows.push_back({"velmarra " + option + " x get --", get_options, {}});
    rows.push_back({"velmarra " + option + " ", {}, words_and_options});
  }
  for (const auto& o : options) {
    if (o.value_name.empty()) continue;
    for (const auto& c : words) {
      if (!takes(c, o)) continue;
      rows.push_back({"velmarra " + std::string(c.word) + " " + std::string(o.name) + " ",
                      {},
                      words_and_options});
    }
  }

  std::vector<std::string> lines;
  for (const auto& r : rows) lines.push_back(r.line);
  for (const std::string& loader : {std::string(), std::string(kLoader)}) {
    if (!loader.empty() && !std::filesystem::exists(loader)) {
      std::cout << "[ SKIPPED  ] bash-completion's helpers: no " << loader << "\n";
      continue;
    }
    const std::vector<offers> got = complete(lines, loader);
    if (HasFailure()) return;
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string label = "\"" + rows[i].line + "\" with loader \"" + loader + "\"";
      for (const auto& w : rows[i].has) EXPECT_TRUE(got[i].contains(w)) << label << " lacks " << w;
      for (const auto& w : rows[i].lacks) {
        EXPECT_FALSE(got[i].contains(w)) << label << " offers " << w;
      }
    }
  }
}

// The text of a Markdown document, without its backslash escapes and
// emphasis marks ("VELMARRA\_SITE", "**--page**").
std::string document_text(const std::string& name) {
  std::string path = VELMARRA_SOURCE_DIR;
  path += '/';
  path += name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  std::string text;
  for (char c : read.str()) {
    if (c != '\\' && c != '*') text += c;
  }
  return text;
}

TEST(Documents, NameEveryOptionAndVariable) {
  std::vector<std::string> names;
  for (const auto& s : setting_options()) {
    names.emplace_back(s.option);
    names.emplace_back(s.variable);
  }
  for (const auto& o : command_options()) names.emplace_back(o.name);
  for (const char* document : {"docs/usage.md", "docs/guide.zh.md", "docs/velmarra.1.md"}) {
    const std::string text = document_text(document);
    ASSERT_FALSE(text.empty()) << document;
    for (const auto& n : names) {
      EXPECT_NE(text.find(n), std::string::npos) << document << " does not name " << n;
    }
  }
}

}  // namespace
}  // namespace velmarra
