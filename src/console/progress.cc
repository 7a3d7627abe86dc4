#include "console/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "base/text.h"
#include "console/console.h"
#include "console/terminal.h"

namespace velmarra {

namespace {

std::string format_bytes(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  constexpr int kLastUnit = 6;
  int unit = 0;
  while (bytes >= 1024 && unit < kLastUnit) {
    bytes /= 1024;
    ++unit;
  }
  // 64-bit sizes end at 16 EB; only a speed over a very short time goes
  // beyond, and that is shown as capped rather than as a long number.
  if (!(bytes < 1024)) return ">1024 EB";
  char buf[32];
  if (unit == 0) {
    (void)std::snprintf(buf, sizeof buf, "%.0f %s", bytes, kUnits[unit]);
  } else {
    (void)std::snprintf(buf, sizeof buf, "%.1f %s", bytes, kUnits[unit]);
  }
  return buf;
}

// Longest time shown; anything longer (or not a number) is shown as more.
constexpr double kMaxShownSeconds = 99 * 3600 + 59 * 60 + 59;

std::string format_duration(double seconds) {
  if (!(seconds < kMaxShownSeconds + 0.5)) return ">99:59:59";
  long long s = std::llround(seconds);
  char buf[32];
  if (s >= 3600) {
    (void)std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    (void)std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 60, s % 60);
  }
  return buf;
}

// Whole percent of `received` in `total` (> 0), 100 only when complete.
uint64_t percent_of(uint64_t received, uint64_t total) {
  if (received >= total) return 100;
  // received * 100 could pass 64 bits; the double's rounding could reach 100.
  const double share = static_cast<double>(received) / static_cast<double>(total) * 100;
  return std::min<uint64_t>(99, static_cast<uint64_t>(share));
}

// The first of `candidates`, fullest first, that fits in `columns` with the
// last column free (so that no terminal wraps the line); else as much of
// the last as fits, in whole characters.
std::string fullest_that_fits(std::initializer_list<const std::string*> candidates, int columns) {
  const int room = columns - 1;
  for (const std::string* candidate : candidates) {
    if (text_columns(*candidate) <= room) return *candidate;
  }
  return std::string(cut_to_columns(**std::prev(candidates.end()), room));
}

// Draws the line that `text` makes of the seconds since the start and the
// terminal's width, at most every 100 ms.
template <typename F>
void draw(progress_state& state, F&& text) {
  if (!console_is_terminal()) return;
  auto now = std::chrono::steady_clock::now();
  if (state.drawn && now - state.last_draw < std::chrono::milliseconds(100)) return;
  flush_output();
  double seconds = std::chrono::duration<double>(now - state.start).count();
  terminal::rewrite_line(text(seconds, terminal::output_columns()));
  state.last_draw = now;
  state.drawn = true;
}

}  // namespace

std::string progress_text(uint64_t received, uint64_t total, double seconds, int columns) {
  double speed = seconds > 0 ? static_cast<double>(received) / seconds : 0;
  std::string amount = "已下载 " + format_bytes(static_cast<double>(received));
  std::string percent;
  std::string remaining;
  if (total > 0) {
    amount += " / " + format_bytes(static_cast<double>(total));
    percent = "  " + std::to_string(percent_of(received, total)) + "%";
    if (speed > 0 && received <= total) {
      remaining = "  剩余 " + format_duration(static_cast<double>(total - received) / speed);
    }
  }
  std::string rate = "  " + format_bytes(speed) + "/s";
  // The fullest line that fits: parts are dropped from the end.
  std::string with_percent = amount;
  with_percent += percent;
  std::string with_rate = with_percent;
  with_rate += rate;
  std::string full = with_rate;
  full += remaining;
  return fullest_that_fits({&full, &with_rate, &with_percent, &amount}, columns);
}

std::string batch_progress_text(size_t done, size_t all, uint64_t received, double seconds,
                                int columns) {
  const double speed = seconds > 0 ? static_cast<double>(received) / seconds : 0;
  const std::string books = "已完成 " + std::to_string(done) + "/" + std::to_string(all) + " 本";
  const std::string with_bytes = books + "  已下载 " + format_bytes(static_cast<double>(received));
  const std::string full = with_bytes + "  " + format_bytes(speed) + "/s";
  return fullest_that_fits({&full, &with_bytes, &books}, columns);
}

void show_batch_progress(progress_state& state, size_t done, size_t all, uint64_t received) {
  draw(state, [&](double seconds, int columns) {
    return batch_progress_text(done, all, received, seconds, columns);
  });
}

void show_progress(progress_state& state, uint64_t received, uint64_t total) {
  draw(state, [&](double seconds, int columns) {
    return progress_text(received, total, seconds, columns);
  });
}

void show_waiting(progress_state& state, int seconds, int attempt, int attempts) {
  if (!console_is_terminal()) return;
  const std::string text = "连接中断," + std::to_string(seconds) + "秒后重试(" +
                           std::to_string(attempt) + "/" + std::to_string(attempts) + ")";
  // A terminal too narrow for it shows nothing rather than a wrapped line.
  if (text_columns(text) > terminal::output_columns() - 1) return;
  flush_output();
  terminal::rewrite_line(text);
  state.last_draw = std::chrono::steady_clock::now();
  state.drawn = true;
}

void end_progress(progress_state& state) {
  if (!state.drawn) return;
  terminal::rewrite_line("");
  state.drawn = false;
}

}  // namespace velmarra
