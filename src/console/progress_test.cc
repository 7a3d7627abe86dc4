#include "console/progress.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmarra
