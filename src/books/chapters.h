// A novel's text split into chapters by its heading lines: the built-in rule
// for Chinese novels, or a regular expression that replaces it.
#ifndef VELMARRA_BOOKS_CHAPTERS_H_
#define VELMARRA_BOOKS_CHAPTERS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmarra {

// A compiled chapter pattern (PCRE2); made by compile_chapter_pattern.
struct chapter_pattern;

// Which lines are headings. Without a pattern, the built-in rule: a line
// that, trimmed of white space (U+3000 included), has at most 40 characters,
// does not end in 。，！？…： and either is "第", a number (ASCII or
// full-width digits, or Chinese numerals 〇零一二三四五六七八九十百千万两
// 壹贰叁肆伍陆柒捌玖拾佰仟), one of 章回节卷部篇集幕 and any title, or is one
// of 序章 序言 序 楔子 引子 前言 引言 尾声 后记 终章 番外 外传 完本感言
// 上架感言, alone or followed by white space or punctuation and a title.
// 卷 and 部 head volumes. With a pattern, a heading is a trimmed line that
// the whole pattern matches, and there are no volumes.
struct chapter_rule {
  std::shared_ptr<const chapter_pattern> pattern;
};

// Compiles `pattern` (PCRE2 syntax, UTF mode, Unicode properties for \d \s
// \w) into *rule. On failure returns false and sets *error to the position
// and PCRE2's words: "第 3 个字符处:missing closing parenthesis".
bool compile_chapter_pattern(std::string_view pattern, chapter_rule* rule, std::string* error);

// Matches of a pattern stop after this many steps of PCRE2's matcher; a
// line that would take more is no heading.
inline constexpr unsigned chapter_match_limit = 100000;

enum class heading_kind { none, chapter, volume };

// Whether the line `line` (untrimmed, without its line end) is a heading.
heading_kind heading_of(std::string_view line, const chapter_rule& rule);

struct chapter {
  std::string title;      // the heading line trimmed, "前言", or the book's title
  std::string_view body;  // the lines after the heading, up to the next one
  bool volume = false;    // a volume: the chapters after it, up to the next one, are in it
};

// The chapters of `text` (UTF-8), in order. Text before the first heading
// is a first chapter "前言" unless it is all white space; a text with no
// heading is one chapter titled `book_title`. Lines end in LF, CR LF or CR.
std::vector<chapter> split_chapters(std::string_view text, const chapter_rule& rule,
                                    std::string_view book_title);

}  // namespace velmarra

#endif  // VELMARRA_BOOKS_CHAPTERS_H_
