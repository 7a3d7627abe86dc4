// The text helpers on long inputs: each runs over every character, so their
// cost per byte is what matters.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/number.h"
#include "base/percent.h"
#include "base/safe_text.h"
#include "base/text.h"
#include "base/utf8.h"

namespace velmarra::bench {

namespace {

constexpr size_t kLong = 1 << 20;

// `unit` repeated up to about `bytes` bytes.
std::string repeat(std::string_view unit, size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

// A mixed line of Chinese text, ASCII, blanks and punctuation.
constexpr std::string_view kMixed = "星河长夜 Chapter 12: 剑来 \"归途\" it's 100%\t青云 ";

void BM_be_int_digits(benchmark::State& state) {
  // A number with blanks on both sides and underscores between digits: the
  // digits run far past 64 bits, so every one of them is read before -1.
  const std::string num =
      repeat("\u3000", kLong / 4) + repeat("1_2", kLong / 2) + repeat(" ", kLong / 4);
  for (auto _ : state) benchmark::DoNotOptimize(be_int(num));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * num.size()));
}
BENCHMARK(BM_be_int_digits);

void BM_be_int_wide_digits(benchmark::State& state) {
  // Fullwidth digits (U+FF10..U+FF19), whose values are found by walking
  // back to the zero of their run.
  const std::string num =
      repeat("\uff19\uff18\uff17\uff16\uff15\uff14\uff13\uff12\uff11\uff10", kLong);
  for (auto _ : state) benchmark::DoNotOptimize(be_int(num));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * num.size()));
}
BENCHMARK(BM_be_int_wide_digits);

void BM_trim(benchmark::State& state) {
  const std::string text =
      repeat(" \u3000\t", kLong / 8) + repeat(kMixed, kLong) + repeat("\u00a0\n", kLong / 8);
  for (auto _ : state) benchmark::DoNotOptimize(trim(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_trim);

void BM_list_notation(benchmark::State& state) {
  // Many link texts of an entry, with quotes, controls and spaces to escape.
  std::vector<std::string> texts(static_cast<size_t>(state.range(0)),
                                 std::string(kMixed) + "\u3000'\\\x01");
  size_t bytes = 0;
  for (const auto& t : texts) bytes += t.size();
  std::vector<std::string> long_one = {repeat(kMixed, bytes)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(list_notation(texts));
    benchmark::DoNotOptimize(list_notation(long_one));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * bytes));
}
BENCHMARK(BM_list_notation)->Arg(20000);

void BM_form_encode(benchmark::State& state) {
  const std::string text = repeat(kMixed, kLong);
  for (auto _ : state) benchmark::DoNotOptimize(form_encode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_form_encode);

void BM_to_utf8(benchmark::State& state) {
  // A page body with an invalid byte now and then.
  const std::string body = repeat(std::string(kMixed) + "\xff", kLong);
  for (auto _ : state) benchmark::DoNotOptimize(to_utf8(body));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_to_utf8);

void BM_terminal_safe(benchmark::State& state) {
  const std::string text = repeat(std::string(kMixed) + "\x1b[2J", kLong);
  for (auto _ : state) benchmark::DoNotOptimize(terminal_safe(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_terminal_safe);

}  // namespace

}  // namespace velmarra::bench
