# The demo for Windows: a GUI program started through SDL's main wrapper, which
# sends its standard output to stdout.txt beside it. Packed as a zip
# (cmake/WindowsZip.cmake); tested under wine on a private Xvfb.
target_link_libraries(particle-corvane PRIVATE mingw32 ${CORVANE_SDLMAIN_LIBRARY} SDL::SDL -mwindows)

# The data files beside the program in the build folder as in the zip, so that
# the build folder runs as it stands.
add_custom_command(TARGET particle-corvane POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${PROJECT_SOURCE_DIR}/data/particleTGA.tga ${PROJECT_SOURCE_DIR}/data/icon.bmp
          ${CORVANE_SDL_DLL} $<TARGET_FILE_DIR:particle-corvane>)

