// Starting SDL's video through SDL_VideoInit, for windows.cpp (posix.cpp starts
// it as a subsystem instead, for the reason given there).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

namespace platform {

// Starts video with the driver named in SDL_VIDEODRIVER, whatever it is, or else
// with the first of `windowedDrivers` that starts. On failure SDL's error names
// the first driver's reason, usually the most telling one.
template <std::size_t N>
int StartFirstVideoDriver(const char* const (&windowedDrivers)[N]) {
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') return SDL_VideoInit(chosen, 0);
  std::string firstError;
  for (const char* driver : windowedDrivers) {
    if (SDL_VideoInit(driver, 0) == 0) return 0;
    if (firstError.empty()) firstError = SDL_GetError();
  }
  SDL_SetError("%s", firstError.c_str());
  return -1;
}

}  // namespace platform
