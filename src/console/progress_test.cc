#include "console/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/text.h"

namespace velmarra {
namespace {

TEST(ProgressText, ShowsWhatIsKnownAndFitsTheWidth) {
  const uint64_t mb = 1 << 20;
  EXPECT_EQ(progress_text(25 * mb, 100 * mb, 5, 80),
            "已下载 25.0 MB / 100.0 MB  25%  5.0 MB/s  剩余 00:15");
  EXPECT_EQ(progress_text(3 * mb + 512 * 1024, 0, 2, 80), "已下载 3.5 MB  1.8 MB/s");
  EXPECT_EQ(progress_text(900, 0, 0, 80), "已下载 900 B  0 B/s");
  EXPECT_EQ(progress_text(2 * mb, 4 * mb, 4000, 80),
            "已下载 2.0 MB / 4.0 MB  50%  524 B/s  剩余 1:06:40");
  // Narrower terminals lose the remaining time, then the speed, then the
  // percent; the last column always stays free.
  EXPECT_EQ(progress_text(25 * mb, 100 * mb, 5, 41), "已下载 25.0 MB / 100.0 MB  25%  5.0 MB/s");
  EXPECT_EQ(progress_text(25 * mb, 100 * mb, 5, 31), "已下载 25.0 MB / 100.0 MB  25%");
  EXPECT_EQ(progress_text(25 * mb, 100 * mb, 5, 26), "已下载 25.0 MB / 100.0 MB");
  // Wide characters count two columns and are never split.
  EXPECT_EQ(progress_text(25 * mb, 100 * mb, 5, 6), "已下");
  EXPECT_EQ(progress_text(25 * mb, 100 * mb, 5, 1), "");
  for (int columns = 1; columns <= 60; ++columns) {
    EXPECT_LT(text_columns(progress_text(123456789, 987654321, 3.5, columns)), columns) << columns;
  }
}

TEST(ProgressText, TheBatchsLineShowsBooksBytesAndSpeedAsTheyFit) {
  const uint64_t mb = 1 << 20;
  EXPECT_EQ(batch_progress_text(2, 20, 6 * mb, 4, 80), "已完成 2/20 本  已下载 6.0 MB  1.5 MB/s");
  EXPECT_EQ(batch_progress_text(0, 3, 0, 0, 80), "已完成 0/3 本  已下载 0 B  0 B/s");
  // The speed goes first, then the bytes; wide characters are never split.
  EXPECT_EQ(batch_progress_text(2, 20, 6 * mb, 4, 30), "已完成 2/20 本  已下载 6.0 MB");
  EXPECT_EQ(batch_progress_text(2, 20, 6 * mb, 4, 20), "已完成 2/20 本");
  EXPECT_EQ(batch_progress_text(2, 20, 6 * mb, 4, 8), "已完成 ");
  for (int columns = 1; columns <= 60; ++columns) {
    EXPECT_LT(text_columns(batch_progress_text(7, 16, 123456789, 3.5, columns)), columns)
        << columns;
  }
}

TEST(ProgressText, CapsWhatCannotBeShown) {
  const uint64_t eb = uint64_t{1} << 60;
  const uint64_t largest_length = INT64_MAX;  // the largest Content-Length libcurl takes
  const struct {
    uint64_t received;
    uint64_t total;
    double seconds;
    std::string text;
  } cases[] = {
      // A slow start on a huge file: years of remaining time.
      {1, largest_length, 2, "已下载 1 B / 8.0 EB  0%  0 B/s  剩余 >99:59:59"},
      {1 << 20, largest_length, 1, "已下载 1.0 MB / 8.0 EB  0%  1.0 MB/s  剩余 >99:59:59"},
      // The longest time still shown, and one second more.
      {1, 359'999 + 1, 1, "已下载 1 B / 351.6 KB  0%  1 B/s  剩余 99:59:59"},
      {1, 360'000 + 1, 1, "已下载 1 B / 351.6 KB  0%  1 B/s  剩余 >99:59:59"},
      // received * 100 would pass 64 bits.
      {4 * eb, largest_length, 1, "已下载 4.0 EB / 8.0 EB  50%  4.0 EB/s  剩余 00:01"},
      {UINT64_MAX - 1, UINT64_MAX, 1, "已下载 16.0 EB / 16.0 EB  99%  16.0 EB/s  剩余 00:00"},
      {UINT64_MAX, UINT64_MAX, 1, "已下载 16.0 EB / 16.0 EB  100%  16.0 EB/s  剩余 00:00"},
      // A speed measured over almost no time.
      {UINT64_MAX, 0, 1e-9, "已下载 16.0 EB  >1024 EB/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_text(c.received, c.total, c.seconds, 200), c.text)
        << c.received << " / " << c.total << " in " << c.seconds << " s";
  }
}

}  // namespace
}  // namespace velmarra
