/*
 * Splits a novel's text into chapters by deciding for each line whether it is a heading.
 * split_chapters walks the lines and hands each to heading_of, which trims it and then applies
 * either the compiled pattern or the built-in rule, never both. Chapter bodies are views into the
 * caller's text, which must outlive them, while titles are copies. Copies of a rule share one
 * compiled pattern.
 */
#include "books/chapters.h"

// Must come before pcre2.h: it makes the unsuffixed PCRE2 names stand for the 8-bit functions,
// which take UTF-8.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "base/text.h"
#include "base/utf8.h"

namespace velmarra {

// Owns the compiled code and the match context and frees both. It cannot be copied, since two
// owners would free them twice.
struct chapter_pattern {
  chapter_pattern(pcre2_code* code, pcre2_match_context* context) : code(code), context(context) {}
  ~chapter_pattern() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
  chapter_pattern(const chapter_pattern&) = delete;
  chapter_pattern& operator=(const chapter_pattern&) = delete;

  pcre2_code* code;
  pcre2_match_context* context;
};

namespace {

constexpr size_t kMaxHeadingChars = 40;

// What a heading may not end in: the ends of sentences and the colon that
// opens a quotation.
constexpr std::array<char32_t, 6> kSentenceEnds = {U'。', U'，', U'！', U'？', U'…', U'：'};

constexpr std::u32string_view kNumerals =
    U"〇零一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟";
constexpr std::u32string_view kChapterUnits = U"章回节篇集幕";
constexpr std::u32string_view kVolumeUnits = U"卷部";

// Longer names first, so that 序章 and 序言 are not read as 序.
constexpr std::array<std::string_view, 14> kSectionNames = {
    "完本感言", "上架感言", "序章", "序言", "楔子", "引子", "前言",
    "引言",     "尾声",     "后记", "终章", "番外", "外传", "序"};

bool is_number_char(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９') ||
         kNumerals.find(c) != std::u32string_view::npos;
}

bool is_punctuation(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
      return true;
    default:
      return false;
  }
}

// The code of the character at text[at], U+FFFD for an invalid one.
char32_t code_at(std::string_view text, size_t at, size_t* size) {
  const utf8_char c = decode_utf8(text, at);
  *size = c.size;
  return c.code == invalid_code_point ? U'\uFFFD' : c.code;
}

// The start of the character that ends just before text[end].
size_t char_before(std::string_view text, size_t end) {
  // REQUIRES: end > 0. Steps back over at most three continuation bytes, as a character has at
  // most four bytes.
  size_t at = end - 1;
  while (at > 0 && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  // A stray continuation byte is a character of its own.
  if (decode_utf8(text, at).size != end - at) at = end - 1;
  return at;
}

// REQUIRES: `line` is trimmed and not empty, which heading_of sees to; the look at the last
// character relies on it. The length and the ending are checked first, so they bind both the
// numbered headings and the named sections.
heading_kind builtin_heading(std::string_view line) {
  // At most 40 characters: no more than 160 bytes.
  if (line.size() > kMaxHeadingChars * 4) return heading_kind::none;
  size_t chars = 0;
  for (size_t at = 0; at < line.size(); at += decode_utf8(line, at).size) ++chars;
  if (chars > kMaxHeadingChars) return heading_kind::none;
  size_t size = 0;
  const char32_t last = code_at(line, char_before(line, line.size()), &size);
  if (std::find(kSentenceEnds.begin(), kSentenceEnds.end(), last) != kSentenceEnds.end()) {
    return heading_kind::none;
  }

  if (line.starts_with("第")) {
    size_t at = std::string_view("第").size();
    size_t digits = 0;
    char32_t c = 0;
    // The condition stores each character in c, so that after the loop c is the one that ended the
    // number, where the unit is expected.
    while (at < line.size() && is_number_char(c = code_at(line, at, &size))) {
      at += size;
      ++digits;
    }
    // When the line ends within the number, as in "第一", c is still the last digit and not a unit.
    // Without the digits test, "第章" would pass as a chapter.
    if (digits == 0 || at >= line.size()) return heading_kind::none;
    if (kVolumeUnits.find(c) != std::u32string_view::npos) return heading_kind::volume;
    if (kChapterUnits.find(c) != std::u32string_view::npos) return heading_kind::chapter;
    return heading_kind::none;
  }

  for (std::string_view name : kSectionNames) {
    if (!line.starts_with(name)) continue;
    if (line.size() == name.size()) return heading_kind::chapter;
    const char32_t next = code_at(line, name.size(), &size);
    // This tells "番外：新婚", a heading, from "后记得那天", where an ordinary character follows the name.
    if (is_white_space(next) || is_punctuation(next)) return heading_kind::chapter;
    // The first name that fits decides. "序幕" begins with 序 and ends here, as 幕 is neither white
    // space nor punctuation.
    return heading_kind::none;
  }
  return heading_kind::none;
}

bool pattern_matches(const chapter_pattern& pattern, std::string_view line) {
  struct match_data_free {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };
  // There is room for the offsets of the whole match only. A pattern with groups that take part in
  // the match then returns 0, which is still a match, so the test below is rc >= 0.
  const std::unique_ptr<pcre2_match_data, match_data_free> data(
      pcre2_match_data_create(1, nullptr));
  if (!data) return false;
  // A line that is not valid UTF-8 fails the match.
  const int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(),
                             0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, data.get(), pattern.context);
  // PCRE2_ERROR_MATCHLIMIT, like every other failure, is no match.
  return rc >= 0;
}

}  // namespace

bool compile_chapter_pattern(std::string_view pattern, chapter_rule* rule, std::string* error) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       PCRE2_UTF | PCRE2_UCP, &code, &offset, nullptr);
  if (compiled == nullptr) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(code, message.data(), message.size());
    // The offset counts bytes; the position counts characters, from one.
    size_t chars = 1;
    // For "第(章" PCRE2 reports offset 7, the end of the pattern. The walk passes three characters,
    // at bytes 0, 3 and 4, and the position becomes 4.
    for (size_t at = 0; at < offset && at < pattern.size(); at += decode_utf8(pattern, at).size) {
      ++chars;
    }
    *error = "第 " + std::to_string(chars) +
             " 个字符处:" + std::string(reinterpret_cast<const char*>(message.data()));
    return false;
  }
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  if (context == nullptr) {
    // No chapter_pattern owns the compiled code yet, so it has to be freed by hand.
    pcre2_code_free(compiled);
    *error = "内存不足";
    return false;
  }
  pcre2_set_match_limit(context, chapter_match_limit);
  // *rule changes only here, so a failed call leaves the pattern it had.
  rule->pattern = std::make_shared<const chapter_pattern>(compiled, context);
  return true;
}

heading_kind heading_of(std::string_view line, const chapter_rule& rule) {
  const std::string_view trimmed = trim_view(line);
  if (trimmed.empty()) return heading_kind::none;
  if (rule.pattern) {
    return pattern_matches(*rule.pattern, trimmed) ? heading_kind::chapter : heading_kind::none;
  }
  return builtin_heading(trimmed);
}

std::vector<chapter> split_chapters(std::string_view text, const chapter_rule& rule,
                                    std::string_view book_title) {
  std::vector<chapter> chapters;
  size_t body_start = 0;  // of the chapter last begun, or of the text before the first
  // Gives the text from body_start to `end` to the chapter last begun. With no chapter yet, that
  // text becomes the preface, or is dropped when it is all white space.
  auto end_body = [&](size_t end) {
    const std::string_view body = text.substr(body_start, end - body_start);
    if (!chapters.empty()) {
      chapters.back().body = body;
    } else if (!trim_view(body).empty()) {
      chapters.push_back({"前言", body, false});
    }
  };
  for_each_line(text, [&](std::string_view line) {
    const heading_kind kind = heading_of(line, rule);
    if (kind == heading_kind::none) return;
    // for_each_line passes views into `text` itself, so the difference of the pointers is the
    // line's offset.
    const auto line_start = static_cast<size_t>(line.data() - text.data());
    // The previous body must be closed before the new chapter is added, because end_body writes to
    // chapters.back().
    end_body(line_start);
    chapters.push_back({std::string(trim_view(line)), {}, kind == heading_kind::volume});
    // The body starts on the next line: just past this line's end.
    size_t next = line_start + line.size();
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    body_start = next;
  });
  // This comes before the final end_body, which would title the whole text "前言". An empty text
  // also gives one chapter, with an empty body.
  if (chapters.empty()) {
    chapters.push_back({std::string(book_title), text, false});
    return chapters;
  }
  // No heading follows the last chapter to close its body, so the end of the text does.
  end_body(text.size());
  return chapters;
}

}  // namespace velmarra
