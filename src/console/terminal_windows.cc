#include "base/windows_api.h"
// These two build on windows.h.
#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/file_on_end.h"
#include "base/percent.h"
#include "base/utf16.h"
#include "console/terminal.h"

namespace velmarra::terminal {

namespace {

// A console handle takes UTF-16 through the console API, whatever the
// console's code page; any other handle (a pipe, a file) takes bytes.
bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// Length of the front of `text` that ends on a whole UTF-8 sequence; a
// sequence cut off at the end is left for the next write to complete.
size_t whole_sequences(std::string_view text) {
  size_t end = text.size();
  size_t back = 0;
  while (back < 3 && back < end &&
         (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back == end) return end;
  auto lead = static_cast<unsigned char>(text[end - 1 - back]);
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return need > back + 1 ? end - 1 - back : end;
}

// Each returns the error of the write that failed, or ERROR_SUCCESS.
DWORD write_bytes(HANDLE h, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1U << 20) ? (1U << 20) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    data += written;
    size -= written;
  }
  return ERROR_SUCCESS;
}

DWORD write_console(HANDLE h, std::wstring_view text) {
  // Older consoles fail on very large writes; a surrogate pair is never split.
  constexpr size_t kChunk = 8192;
  while (!text.empty()) {
    size_t n = text.size() < kChunk ? text.size() : kChunk;
    if (n < text.size() && IS_HIGH_SURROGATE(text[n - 1])) --n;
    DWORD written = 0;
    if (!WriteConsoleW(h, text.data(), static_cast<DWORD>(n), &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

// A write's error as write_out gives it: a pipe whose reader is gone is
// std::errc::broken_pipe, as on POSIX.
std::error_code write_error(DWORD code) {
  if (code == ERROR_SUCCESS) return {};
  if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA) {
    return std::make_error_code(std::errc::broken_pipe);
  }
  return std::error_code(static_cast<int>(code), std::system_category());
}

// Set by the interrupt handler, so that a console read cut short by Ctrl-C
// is not taken for the end of input.
HANDLE interrupted = nullptr;

BOOL WINAPI on_interrupt(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The console is going away: nothing to write to, only the file to
      // take along. The default handler then ends the process.
      remove_file_on_end();
      return FALSE;
    default:
      return FALSE;
  }
  if (interrupted != nullptr) SetEvent(interrupted);
  remove_file_on_end();
  // After the console's "^C", so that the prompt starts a line; never into
  // a pipe or a file.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(out)) {
    DWORD written = 0;
    WriteConsoleW(out, L"\n", 1, &written, nullptr);
  }
  // The default handler then ends the process as interrupted.
  return FALSE;
}

// Reads one console line as UTF-16 and converts it whole, so that a
// character outside the BMP arrives intact even when its two halves come
// from different reads.
bool read_console_line(HANDLE in, std::string& line) {
  static std::wstring pending;  // typed or pasted beyond the last line end
  size_t end = pending.find(L'\n');
  while (end == std::wstring::npos) {
    wchar_t buf[1024];
    DWORD got = 0;
    SetLastError(ERROR_SUCCESS);
    if (!ReadConsoleW(in, buf, static_cast<DWORD>(sizeof buf / sizeof buf[0]), &got, nullptr)) {
      return false;
    }
    if (got == 0) {
      // Ctrl-C ends a read with nothing in it; the handler is about to end
      // the process, so wait for it rather than report the end of input.
      if (interrupted != nullptr && WaitForSingleObject(interrupted, 2000) == WAIT_OBJECT_0) {
        Sleep(INFINITE);
      }
      if (pending.empty()) return false;
      end = pending.size();
      break;
    }
    pending.append(buf, got);
    end = pending.find(L'\n');
  }
  std::wstring_view text(pending.data(), end);
  if (!text.empty() && text.back() == L'\r') text.remove_suffix(1);
  // Ctrl-Z at the start of a line is how a console user ends the input.
  if (!text.empty() && text.front() == L'\x1a') return false;
  line = from_utf16(text);
  pending.erase(0, end < pending.size() ? end + 1 : end);
  return true;
}

bool read_byte_line(HANDLE in, std::string& line) {
  static std::string pending;
  static bool at_end = false;
  size_t end = pending.find('\n');
  while (end == std::string::npos && !at_end) {
    char buf[4096];
    DWORD got = 0;
    // A closed pipe reports an error, a file's end a read of nothing.
    if (!ReadFile(in, buf, sizeof buf, &got, nullptr) || got == 0) {
      at_end = true;
      break;
    }
    size_t old = pending.size();
    pending.append(buf, got);
    end = pending.find('\n', old);
  }
  if (end == std::string::npos) {
    if (pending.empty()) return false;
    end = pending.size();  // a last line without a line end
  }
  line.assign(pending, 0, end);
  pending.erase(0, end < pending.size() ? end + 1 : end);
  return true;
}

}  // namespace

void reserve_standard_streams() {
  static const struct {
    DWORD id;
    DWORD access;
  } kStreams[] = {{STD_INPUT_HANDLE, GENERIC_WRITE},
                  {STD_OUTPUT_HANDLE, GENERIC_READ},
                  {STD_ERROR_HANDLE, GENERIC_READ}};
  for (const auto& s : kStreams) {
    HANDLE h = GetStdHandle(s.id);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
      // A value that the process holds no handle under would be the value
      // of a handle it opens later.
      SetLastError(ERROR_SUCCESS);
      if (GetFileType(h) != FILE_TYPE_UNKNOWN || GetLastError() == ERROR_SUCCESS) continue;
    }
    HANDLE null = CreateFileW(L"NUL", s.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(s.id, null);
  }
}

std::error_code write_out(std::string_view utf8) {
  static const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  static const bool console = is_console(out);
  // A program started without an output has nowhere to write: as on POSIX,
  // a write there fails.
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return write_error(ERROR_INVALID_HANDLE);
  if (!console) return write_error(write_bytes(out, utf8.data(), utf8.size()));
  static std::string carry;  // an incomplete UTF-8 sequence from the last call
  std::string joined;
  if (!carry.empty()) {
    joined = carry + std::string(utf8);
    utf8 = joined;
  }
  size_t whole = whole_sequences(utf8);
  std::string rest(utf8.substr(whole));
  DWORD error = write_console(out, to_utf16(utf8.substr(0, whole)));
  carry = std::move(rest);
  return write_error(error);
}

// Windows has no SIGPIPE: a write to a pipe whose reader is gone fails.
void keep_running_on_closed_output() {}

void write_err(std::string_view utf8) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  if (is_console(err)) {
    write_console(err, to_utf16(utf8));
  } else {
    write_bytes(err, utf8.data(), utf8.size());
  }
}

bool read_in(std::string& line) {
  static const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  static const bool console = is_console(in);
  line.clear();
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return false;
  return console ? read_console_line(in, line) : read_byte_line(in, line);
}

std::error_code read_all_in(std::string& text, size_t limit) {
  static const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  text.clear();
  if (in == nullptr || in == INVALID_HANDLE_VALUE) {
    return std::error_code(ERROR_INVALID_HANDLE, std::system_category());
  }
  if (is_console(in)) {
    // Typed or pasted: UTF-16 from the console, a line at a time.
    std::string line;
    while (text.size() <= limit && read_console_line(in, line)) text += line + "\n";
    return {};
  }
  // A pipe or a file: its bytes, never the code page's reading of them.
  char buf[65536];
  while (text.size() <= limit) {
    DWORD got = 0;
    if (!ReadFile(in, buf, sizeof buf, &got, nullptr)) {
      // A pipe whose writer is done reports its end as broken.
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;
      return std::error_code(static_cast<int>(code), std::system_category());
    }
    if (got == 0) break;  // a file's end
    text.append(buf, got);
  }
  return {};
}

void clear_screen() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;  // not a console
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  COORD home = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterW(out, L' ', cells, home, &done);
  FillConsoleOutputAttribute(out, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(out, home);
}

bool open_url(const std::string& url) {
  // Some URL handlers are COM objects; the shell wants COM set up first.
  static const bool com_ready =
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  (void)com_ready;
  std::wstring wide = to_utf16(opener_safe_url(url));
  // The link is the file to open, one argument that no command interpreter
  // sees; the handler runs on its own and is not waited for. Environment
  // variables in it are not expanded (no SEE_MASK_DOENVSUBST), and failures
  // come back to the caller instead of a message box.
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

void install_interrupt_handler() {
  if (interrupted == nullptr) interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

bool output_is_terminal() {
  static const bool console = is_console(GetStdHandle(STD_OUTPUT_HANDLE));
  return console;
}

bool input_is_terminal() {
  static const bool console = is_console(GetStdHandle(STD_INPUT_HANDLE));
  return console;
}

int output_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 80;
  int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 0 ? width : 80;
}

void rewrite_line(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  COORD start = {0, info.dwCursorPosition.Y};
  SetConsoleCursorPosition(out, start);
  write_console(out, to_utf16(text));
  // Blank the rest of the line without moving the cursor.
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  DWORD rest = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
  DWORD done = 0;
  FillConsoleOutputCharacterW(out, L' ', rest, info.dwCursorPosition, &done);
}

}  // namespace velmarra::terminal
