// The main loop's pacing rule, including a wrap of SDL's millisecond counter.
#include <gtest/gtest.h>

#include <cstdint>

#include "pacing.h"

namespace {

TEST(FrameDelayTest, WaitsOutTheRestOfTwelveMilliseconds) {
  struct Case {
    std::uint32_t start, end, wait;
  };
  const std::uint32_t kWrap = 0xFFFFFFFFu;
  const Case cases[] = {
      {1000, 1000, 12},  // drawing took no time
      {1000, 1011, 1},  {1000, 1012, 0},   {1000, 1013, 0},
      {1000, 61000, 0}, {kWrap - 5, 4, 2},  // six ms before the wrap to four after: 10 elapsed
      {kWrap, 0, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameDelay(c.start, c.end), c.wait) << "start " << c.start << ", end " << c.end;
  }
}

}  // namespace
