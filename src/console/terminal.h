// The platform's terminal: raw line input and output, screen clearing,
// handing an address to the system's opener, and the keyboard interrupt.
// terminal_posix.cc and terminal_windows.cc each define these; nothing else
// in the program knows which platform it runs on.
#ifndef VELMARRA_CONSOLE_TERMINAL_H_
#define VELMARRA_CONSOLE_TERMINAL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace velmarra::terminal {

// Gives each standard stream that the program was started without (a
// closed descriptor; on Windows a missing or dead handle) a stand-in on the
// null device, opened the wrong way round: input for writing only, output
// and error for reading only. No file or socket the program opens later can
// then take a stream's place, and using the stream still fails as a closed
// one does. Called first thing, before anything opens a descriptor.
void reserve_standard_streams();

// Writes UTF-8 text to standard output as it stands. Returns what kept it
// from being written whole: std::errc::broken_pipe when the reader is gone
// (a pipe closed at its other end), else the system's error; nothing when
// all of it was written.
std::error_code write_out(std::string_view utf8);

// Makes a write to standard output whose reader is gone fail with
// std::errc::broken_pipe, as Windows does, instead of ending the program
// (POSIX's SIGPIPE), so that the program can finish its work.
void keep_running_on_closed_output();

// Writes UTF-8 text to standard error as it stands.
void write_err(std::string_view utf8);

// Reads one line of standard input into `line`, without its line end and
// with its bytes as typed (UTF-8). Returns false at end of input.
bool read_in(std::string& line);

// Reads standard input to its end into `text` as UTF-8: the bytes of a
// pipe or a file as they come, whatever the platform's code page; the lines
// typed at a console (ended by Ctrl-D, on Windows Ctrl-Z) each with "\n".
// Stops once more than `limit` bytes have come: `text` is then longer than
// `limit`, and the input is not read to its end. Returns what kept the
// input from being read (a folder, a closed stream, a failed read), with
// what came before it in `text`; nothing at the input's end.
std::error_code read_all_in(std::string& text, size_t limit);

// Clears the visible screen, but only when standard output is a terminal:
// never writes into a pipe or a file.
void clear_screen();

// Starts the system's opener for `url` as one argument that no shell parses,
// without waiting for it. Returns false when the opener could not be
// started. REQUIRES: `url` is an absolute http or https link.
bool open_url(const std::string& url);

// Makes a keyboard interrupt end the program, after a line end when
// standard output is a terminal (never into a pipe or a file), leaving the
// terminal as it was. The other ends from outside are handled with it: on
// POSIX SIGHUP and SIGTERM (a signal started ignored stays ignored), on
// Windows Ctrl-Break and the console's close, log-off and shut-down events.
// Each removes the file of remove_on_interrupt() (base/file_on_end.h) and
// ends the program as it would have without the handler.
void install_interrupt_handler();

// True when standard output is a terminal (a console on Windows).
bool output_is_terminal();

// True when standard input is a terminal (a console on Windows).
bool input_is_terminal();

// The width of the terminal in columns; 80 when it cannot be told.
int output_columns();

// Writes `text` over the terminal's current line from its first column and
// erases the rest of the line; the cursor stays on the line. REQUIRES:
// output_is_terminal(), and `text` is narrower than the terminal.
void rewrite_line(std::string_view text);

}  // namespace velmarra::terminal

#endif  // VELMARRA_CONSOLE_TERMINAL_H_
