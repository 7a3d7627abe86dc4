// The progress line of a running download: one line on the terminal, drawn
// over itself, never written when output is not a terminal.
#ifndef VELMARRA_CONSOLE_PROGRESS_H_
#define VELMARRA_CONSOLE_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmarra {

struct progress_state {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_draw;
  bool drawn = false;
};

// The progress text for `received` bytes of `total` (0 when unknown) after
// `seconds`, no wider than `columns` terminal columns: received bytes, and
// with a known total the total, percent and remaining time, and the speed;
// the parts that do not fit are left out. What cannot be shown is capped:
// a remaining time over 99:59:59 reads ">99:59:59", a speed over 1024 EB/s
// ">1024 EB/s"; the percent stays within 0-100 and reaches 100 only when
// complete.
std::string progress_text(uint64_t received, uint64_t total, double seconds, int columns);

// The progress text of a batch: `done` books of `all`, the bytes received
// and their speed over `seconds`, no wider than `columns` terminal columns
// (the speed, then the bytes left out when they do not fit).
std::string batch_progress_text(size_t done, size_t all, uint64_t received, double seconds,
                                int columns);

// Draws the batch's progress line when output is a terminal, at most ten
// times a second.
void show_batch_progress(progress_state& state, size_t done, size_t all, uint64_t received);

// Draws the progress line when output is a terminal, at most ten times a
// second.
void show_progress(progress_state& state, uint64_t received, uint64_t total);

// Draws, when output is a terminal, the line shown while a broken download
// waits `seconds` before its try `attempt` of `attempts` further ones.
void show_waiting(progress_state& state, int seconds, int attempt, int attempts);

// Erases a drawn progress line, leaving the cursor at the start of the
// empty line.
void end_progress(progress_state& state);

}  // namespace velmarra

#endif  // VELMARRA_CONSOLE_PROGRESS_H_
