#include "testing/screen_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/utf8.h"
#include "testing/screen.h"

namespace velmarra::testing {
namespace {

// Lines of context around a run of differing lines, and the most lines of a
// difference shown.
constexpr size_t kContext = 3;
constexpr size_t kMostShown = 30;
// Beyond this many pairs of lines the lines between the first and the last
// difference are shown as replaced, without looking for what they share.
constexpr size_t kMostPairs = size_t{4} << 20;
// More empty lines in a row than this show as one line that counts them.
constexpr size_t kMostEmpty = 3;

std::string hex_byte(unsigned char c) {
  char text[5];
  (void)std::snprintf(text, sizeof text, "\\x%02X", c);
  return text;
}

// One line as it is shown: the text as UTF-8, what can't be seen escaped.
std::string shown_line(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  std::string out;
  for (size_t at = 0; at < end;) {
    const utf8_char c = decode_utf8(line, at);
    if (c.code == invalid_code_point) {
      for (size_t i = 0; i < c.size; ++i) out += hex_byte(static_cast<unsigned char>(line[at + i]));
    } else if (c.code == '\t') {
      out += "\\t";
    } else if (c.code == '\r') {
      out += "\\r";
    } else if (c.code < 0x20 || c.code == 0x7F) {
      out += hex_byte(static_cast<unsigned char>(c.code));
    } else if (c.code >= 0x80 && c.code <= 0x9F) {
      char text[8];
      (void)std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c.code));
      out += text;
    } else {
      out.append(line.substr(at, c.size));
    }
    at += c.size;
  }
  for (size_t i = end; i < line.size(); ++i) out += "␠";
  return out;
}

// The lines of `text` as they are shown, each clear() one line of its own.
std::vector<std::string> shown_lines(std::string_view text) {
  const size_t clear_size = cleared().size();
  std::string marked;
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '\n') {
      marked += text[at++];
      continue;
    }
    size_t run = 0;
    while (at + run < text.size() && text[at + run] == '\n') ++run;
    // The clears come at the end of the run: "done\n" and a clear show as
    // "done" and the mark.
    const size_t clears = run / clear_size;
    marked.append(run - clears * clear_size, '\n');
    for (size_t i = 0; i < clears; ++i) {
      marked += kClearMark;
      marked += '\n';
    }
    at += run;
  }
  std::vector<std::string> lines;
  std::string_view rest = marked;
  size_t empty = 0;  // empty lines in a row, not yet shown
  auto show_empty = [&] {
    // Many of them are one line that counts them.
    if (empty > kMostEmpty) {
      lines.push_back("⟪" + std::to_string(empty) + " empty lines⟫");
    } else {
      lines.insert(lines.end(), empty, "");
    }
    empty = 0;
  };
  while (true) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.empty() && end != std::string_view::npos) {
      ++empty;
    } else {
      show_empty();
      lines.push_back(shown_line(line));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// One line of the difference: ' ' in both, '-' in expected only, '+' in
// actual only; with its line number in each (from 0).
struct edit {
  char kind;
  size_t expected_line;
  size_t actual_line;
};

// The edits that make `expected` into `actual`, lines they share kept where
// a longest common subsequence keeps them.
std::vector<edit> edits(const std::vector<std::string>& expected,
                        const std::vector<std::string>& actual) {
  size_t head = 0;
  while (head < expected.size() && head < actual.size() && expected[head] == actual[head]) ++head;
  size_t tail = 0;
  while (tail < expected.size() - head && tail < actual.size() - head &&
         expected[expected.size() - 1 - tail] == actual[actual.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = expected.size() - head - tail;
  const size_t m = actual.size() - head - tail;
  std::vector<edit> out;
  for (size_t i = 0; i < head; ++i) out.push_back({' ', i, i});
  if (n * m <= kMostPairs) {
    // common[i][j]: the longest common subsequence of the middles' lines
    // from i and from j on.
    std::vector<uint32_t> common((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return common[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        at(i, j) = expected[head + i] == actual[head + j] ? at(i + 1, j + 1) + 1
                                                          : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    size_t i = 0;
    size_t j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && expected[head + i] == actual[head + j]) {
        out.push_back({' ', head + i++, head + j++});
      } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
        out.push_back({'-', head + i++, head + j});
      } else {
        out.push_back({'+', head + i, head + j++});
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) out.push_back({'-', head + i, head});
    for (size_t j = 0; j < m; ++j) out.push_back({'+', head + n, head + j});
  }
  for (size_t i = 0; i < tail; ++i) {
    out.push_back({' ', expected.size() - tail + i, actual.size() - tail + i});
  }
  return out;
}

}  // namespace

std::string screen_diff(std::string_view actual, std::string_view expected) {
  const std::vector<std::string> want = shown_lines(expected);
  const std::vector<std::string> got = shown_lines(actual);
  const std::vector<edit> all = edits(want, got);
  // The edits shown: the differing lines and their context.
  std::vector<bool> shown(all.size(), false);
  for (size_t k = 0; k < all.size(); ++k) {
    if (all[k].kind == ' ') continue;
    const size_t from = k > kContext ? k - kContext : 0;
    const size_t to = std::min(all.size(), k + kContext + 1);
    std::fill(shown.begin() + static_cast<ptrdiff_t>(from),
              shown.begin() + static_cast<ptrdiff_t>(to), true);
  }
  std::string out;
  size_t lines = 0;
  size_t left = 0;  // differing lines not shown
  for (size_t k = 0; k < all.size(); ++k) {
    if (!shown[k]) continue;
    if (lines >= kMostShown) {
      left += all[k].kind == ' ' ? 0 : 1;
      continue;
    }
    if (k == 0 || !shown[k - 1]) {
      out += "@@ expected line " + std::to_string(all[k].expected_line + 1) + ", actual line " +
             std::to_string(all[k].actual_line + 1) + " @@\n";
    }
    const edit& e = all[k];
    out += e.kind;
    out += ' ';
    out += e.kind == '+' ? got[e.actual_line] : want[e.expected_line];
    out += '\n';
    ++lines;
  }
  if (left > 0) out += "… and " + std::to_string(left) + " more differing lines\n";
  return out;
}

::testing::AssertionResult same_screen(const char* actual_expression,
                                       const char* expected_expression, std::string_view actual,
                                       std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::string diff = screen_diff(actual, expected);
  if (diff.empty()) {
    // What differs looks the same in the lines shown (a text that holds the
    // mark itself, say): name the first byte that differs.
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    diff = "the texts differ from byte " + std::to_string(at.first - actual.begin()) +
           " on, which shows the same\n";
  }
  return ::testing::AssertionFailure()
         << "The screens differ: " << actual_expression << " (\"+\") is not " << expected_expression
         << " (\"-\"). " << kClearMark << " is what clear() writes, 40 line feeds and a line end.\n"
         << diff;
}

}  // namespace velmarra::testing
