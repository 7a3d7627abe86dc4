/*
 * Gathers screen output in one buffer and turns typed lines into menu commands. Text is filtered
 * by terminal_safe on its way into the buffer, which empties to the redirected stream if one is
 * set, otherwise to the terminal. Reading a line flushes first, so a prompt is visible before the
 * program blocks. The buffer and both stream pointers are shared without a lock, so calls must not
 * overlap across threads.
 */
#include "console/console.h"

#include <istream>
#include <ostream>

#include "base/number.h"
#include "base/percent.h"
#include "base/safe_text.h"
#include "base/utf8.h"
#include "console/terminal.h"

namespace velmarra {

namespace {

std::istream* test_in = nullptr;
std::ostream* test_out = nullptr;
std::string pending;  // output not yet handed to the terminal

void append_safe(std::string_view text) {
  if (text.empty()) return;
  pending += terminal_safe(text);
}

}  // namespace

void flush_output() {
  if (pending.empty()) return;
  if (test_out != nullptr) {
    test_out->write(pending.data(), static_cast<std::streamsize>(pending.size()));
    test_out->flush();
  } else {
    terminal::write_out(pending);
  }
  pending.clear();
}

void write_line(std::string_view text) {
  append_safe(text);
  pending += '\n';
  // Large screens are written in pieces rather than held whole.
  if (pending.size() >= (1U << 16)) flush_output();
}

void write_prompt(std::string_view text) {
  append_safe(text);
  flush_output();
}

std::string read_line() {
  flush_output();
  std::string line;
  bool got = false;
  if (test_in != nullptr) {
    got = static_cast<bool>(std::getline(*test_in, line));
  } else {
    got = terminal::read_in(line);
  }
  if (!got) throw input_closed{};
  // getline strips only the line feed, so "b\r\n" arrives as "b\r" and would match no command.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return to_utf8(line);
}

void clear() {
  write_line(std::string(40, '\n'));
  if (test_out == nullptr) {
    // Buffered text must go out before the erase, or it would land on the fresh screen.
    flush_output();
    terminal::clear_screen();
  }
}

void pause(std::string_view text) {
  write_prompt(text);
  read_line();
}

std::string read_command(const std::function<void()>& draw) {
  while (true) {
    clear();
    draw();
    write_prompt(command_prompt);
    std::string command = read_line();
    clear();
    if (command != "cls") return command;
    write_line("");
  }
}

void invalid_pause() { pause(invalid_command); }

void hold_failure(bool suggest_check) {
  if (test_in != nullptr || test_out != nullptr || !terminal::input_is_terminal() ||
      !terminal::output_is_terminal()) {
    return;
  }
  if (suggest_check) write_line("提示:运行 velmarra check 可以查看是哪一步出了问题");
  pause("按回车键返回");
}

std::optional<size_t> chosen_entry(std::string_view command, size_t count, int64_t first) {
  const int64_t n = be_int(command);
  // Testing n < first beforehand keeps the unsigned cast from wrapping. With first 1 and count 3,
  // "3" gives position 2, while "4" gives 3 and is refused.
  if (n < first || static_cast<uint64_t>(n - first) >= count) return std::nullopt;
  return static_cast<size_t>(n - first);
}

std::string entry_line(size_t i, std::string_view label) {
  std::string line = "[ ";
  line += std::to_string(i);
  line += " ] ";
  line += label;
  return line;
}

open_result open_link(const std::string& url) {
  if (!is_web_address(url)) return open_result::refused;
  flush_output();
  return terminal::open_url(url) ? open_result::opened : open_result::failed;
}

bool console_is_terminal() { return test_out == nullptr && terminal::output_is_terminal(); }

void redirect_console(std::istream* in, std::ostream* out) {
  // Text still buffered belongs to the old destination. The new streams are borrowed, so they must
  // outlive their use here.
  flush_output();
  test_in = in;
  test_out = out;
}

}  // namespace velmarra
