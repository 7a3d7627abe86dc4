// The console that every screen draws on: line output, prompts, line input,
// the screen clear, and the loop frame that all menus share.
//
// All output goes through here and is made terminal-safe on the way, so text
// taken from a page can never send control sequences to the terminal.
#ifndef VELMARRA_CONSOLE_CONSOLE_H_
#define VELMARRA_CONSOLE_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace velmarra {

// Fixed texts shared by all screens.
inline constexpr std::string_view rule_line = "━━━━━━━━━━━━━━━━━━━━";
inline constexpr std::string_view command_prompt = "请输入: ";
inline constexpr std::string_view invalid_command = "请输入正确的指令";
inline constexpr std::string_view back_option = "[ b ] 返回";
inline constexpr std::string_view loading_line = "开始读取...";
inline constexpr std::string_view loaded_line = "读取完成!";

// Thrown by read_line when the input has ended. The program entry catches it
// and ends the run; screens let it pass, so every screen's data is released
// on the way out.
struct input_closed {};

// Writes `text` and a line end. Output is buffered until the next prompt,
// flush_output() or the end of the program.
void write_line(std::string_view text);

// Writes `text` without a line end and flushes the output.
void write_prompt(std::string_view text);

// Flushes buffered output, e.g. before a page fetch blocks.
void flush_output();

// Reads one line, line end ("\n" or "\r\n") removed, decoded as UTF-8 with
// U+FFFD for bytes that are not. Throws input_closed at end of input.
std::string read_line();

// Writes a line of 40 line feeds, then clears the terminal's screen.
void clear();

// Writes `text` as a prompt, then reads one line and discards it.
void pause(std::string_view text);

// Steps of the menu loop up to the command: clear, draw, prompt, read,
// clear. A "cls" command writes an empty line and draws again; any other
// command is returned as typed.
std::string read_command(const std::function<void()>& draw);

// The invalid-command pause.
void invalid_pause();

// After the line that tells why a screen's page could not be fetched, just
// before the screen returns and its caller clears the screen: when a person
// reads the console (input and output both a terminal), the line stays
// until they have read it. With `suggest_check` (no answer came, or one
// that refuses or limits the program), a line first names the command that
// finds which step fails; then the prompt "按回车键返回" and one line read
// and dropped. In a pipe or a file nothing is written or read.
void hold_failure(bool suggest_check);

// "[ i ] label", the line of list entry `i`.
std::string entry_line(size_t i, std::string_view label);

// The entry that the typed `command` chooses among `count` entries numbered
// from `first`: its position from 0, when the command reads as a whole
// number (be_int) in that range.
std::optional<size_t> chosen_entry(std::string_view command, size_t count, int64_t first = 0);

// What became of a link handed to open_link.
enum class open_result {
  opened,   // the system's opener was started with it
  refused,  // not an absolute http or https address: nothing was started
  failed,   // no opener could be started
};

// Hands `url` to the system's opener when it is an absolute http or https
// address; any other link is refused, since a page must not make the
// machine run a program or open a local file.
open_result open_link(const std::string& url);

// True when output goes to a terminal (and not to a test's stream).
bool console_is_terminal();

// Sends console input and output to the given streams instead of the
// terminal (nullptr restores the terminal). For tests; the screen clear
// writes only its line feeds then.
void redirect_console(std::istream* in, std::ostream* out);

}  // namespace velmarra

#endif  // VELMARRA_CONSOLE_CONSOLE_H_
