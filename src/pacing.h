// The main loop's pacing rule: the drawing of a frame, buffer swap included,
// takes at least kFrameTime milliseconds. Kept apart from main so it can be tested.
#pragma once

#include <cstdint>

constexpr std::uint32_t kFrameTime = 12;  // ms

// Milliseconds to wait after drawing from `start` to `end` (SDL tick readings).
// Unsigned subtraction gives the true elapsed time across a wrap of the counter.
constexpr std::uint32_t FrameDelay(std::uint32_t start, std::uint32_t end) {
  const std::uint32_t elapsed = end - start;
  return elapsed < kFrameTime ? kFrameTime - elapsed : 0;
}
