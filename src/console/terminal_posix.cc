#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_on_end.h"
#include "console/terminal.h"

extern char** environ;

namespace velmarra::terminal {

namespace {

// Returns the errno of the write that failed, or 0.
int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// The signals that end the program and take an unfinished file with them:
// Ctrl-C, a closed terminal, and the request to end at log-out or shut-down.
constexpr int kEndingSignals[] = {SIGINT, SIGHUP, SIGTERM};

// Told before the handler is set: isatty is no call for a signal handler.
volatile sig_atomic_t output_on_terminal = 0;

void on_ending_signal(int signo) {
  // Only async-signal-safe calls from here on.
  remove_file_on_end();
  if (signo == SIGINT && output_on_terminal) {
    // After the terminal's "^C", so that the shell's prompt starts a line.
    static const char kLineEnd = '\n';
    (void)!::write(STDOUT_FILENO, &kLineEnd, 1);
  }
  // Die of the signal itself, so the shell sees how the program ended.
  (void)::signal(signo, SIG_DFL);
  (void)::raise(signo);
}

// Openers started and not yet reaped. They are collected as soon as they
// end, by pid, so that no other child of the process is disturbed.
constexpr int kMaxOpeners = 64;
volatile sig_atomic_t openers[kMaxOpeners];

void reap_openers() {
  int saved = errno;
  for (auto& pid : openers) {
    if (pid > 0 && ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) != 0) pid = 0;
  }
  errno = saved;
}

void on_child(int) { reap_openers(); }

#ifdef __APPLE__
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif

}  // namespace

void reserve_standard_streams() {
  static constexpr struct {
    int fd;
    int flags;
  } kStreams[] = {{STDIN_FILENO, O_WRONLY}, {STDOUT_FILENO, O_RDONLY}, {STDERR_FILENO, O_RDONLY}};
  for (const auto& s : kStreams) {
    if (::fcntl(s.fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, which is this one: the streams are taken in
    // order.
    const int fd = ::open("/dev/null", s.flags);
    if (fd >= 0 && fd != s.fd) {
      ::dup2(fd, s.fd);
      ::close(fd);
    }
  }
}

std::error_code write_out(std::string_view utf8) {
  int error = write_all(STDOUT_FILENO, utf8.data(), utf8.size());
  return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

void keep_running_on_closed_output() { (void)::signal(SIGPIPE, SIG_IGN); }

void write_err(std::string_view utf8) { write_all(STDERR_FILENO, utf8.data(), utf8.size()); }

bool read_in(std::string& line) {
  line.clear();
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t n = ::getline(&buf, &cap, stdin);
  if (n >= 0) {
    line.assign(buf, static_cast<size_t>(n));
    if (!line.empty() && line.back() == '\n') line.pop_back();
  }
  std::free(buf);
  return n >= 0;
}

std::error_code read_all_in(std::string& text, size_t limit) {
  text.clear();
  char buf[65536];
  while (text.size() <= limit) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::error_code(errno, std::generic_category());
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return {};
}

void clear_screen() {
  if (!output_is_terminal()) return;
  // The visible screen only: the lines above it stay in the scrollback.
  static constexpr char kClear[] = "\x1b[H\x1b[2J";
  write_all(STDOUT_FILENO, kClear, sizeof kClear - 1);
}

bool open_url(const std::string& url) {
  static const bool handler_set = [] {
    struct sigaction sa {};
    sa.sa_handler = on_child;
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(SIGCHLD, &sa, nullptr) == 0;
  }();
  (void)handler_set;

  // Hold SIGCHLD back until the new pid is recorded, so an opener that ends
  // at once is still reaped.
  sigset_t block;
  sigset_t old;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  reap_openers();

  char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(url.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener may chat on its output; keep it off the screen.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  bool started = ::posix_spawnp(&pid, kOpener, &actions, nullptr, argv, environ) == 0;
  if (started) {
    for (auto& slot : openers) {
      if (slot == 0) {
        slot = pid;
        break;
      }
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return started;
}

void install_interrupt_handler() {
  output_on_terminal = output_is_terminal() ? 1 : 0;
  struct sigaction sa {};
  sa.sa_handler = on_ending_signal;
  // One handler at a time: a second signal waits until the first has
  // removed the file and re-raised itself.
  sigemptyset(&sa.sa_mask);
  for (int signo : kEndingSignals) sigaddset(&sa.sa_mask, signo);
  for (int signo : kEndingSignals) {
    // A signal the program was started with ignored (nohup) stays ignored.
    struct sigaction old {};
    if (::sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signo, &sa, nullptr);
  }
}

bool output_is_terminal() {
  static const bool is_terminal = ::isatty(STDOUT_FILENO) == 1;
  return is_terminal;
}

bool input_is_terminal() {
  static const bool is_terminal = ::isatty(STDIN_FILENO) == 1;
  return is_terminal;
}

int output_columns() {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void rewrite_line(std::string_view text) {
  std::string line = "\r";
  line += text;
  line += "\x1b[K";  // erase to the end of the line
  write_all(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace velmarra::terminal
