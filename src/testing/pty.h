// Runs a program under a pseudo-terminal, as a person at a terminal would:
// waits for what it writes, types lines, and collects its exit status.
#ifndef VELMARRA_TESTING_PTY_H_
#define VELMARRA_TESTING_PTY_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmarra::testing {

struct pty_session {
  // Starts `argv` on a new pseudo-terminal, with the environment of
  // clean_settings_env() (no settings of the developer's) and `extra_env`
  // ("NAME=value") added.
  explicit pty_session(const std::vector<std::string>& argv,
                       const std::vector<std::string>& extra_env = {});
  ~pty_session();
  pty_session(const pty_session&) = delete;
  pty_session& operator=(const pty_session&) = delete;

  // Reads output until `text` appears after the point already consumed, or
  // `timeout_seconds` pass. Returns whether it appeared; on success the
  // consumed point moves past it.
  bool expect(std::string_view text, int timeout_seconds = 20);

  // Types `line` and Enter.
  void send_line(std::string_view line);
  // Writes raw bytes to the terminal (e.g. "\x03" or "\x04").
  void send_raw(std::string_view bytes);

  // Sends the program `signo`, as kill(1) would.
  void send_signal(int signo);
  // Closes the terminal, as closing its window does: the program is sent
  // SIGHUP, and nothing more is read from it.
  void hang_up();

  // Waits for the program to end; returns its wait status, or -1 on
  // timeout (the program is then killed).
  int wait_exit(int timeout_seconds = 20);

  // Everything read so far, and the part after the consumed point.
  const std::string& output() const { return output_; }
  std::string unconsumed() const { return output_.substr(consumed_); }

 private:
  bool read_some(int timeout_ms);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  size_t consumed_ = 0;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_PTY_H_
