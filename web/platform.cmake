# Building for the browser with Emscripten's toolchain (emcmake cmake ...). Its
# SDL 1.2 and OpenGL are JavaScript libraries of Emscripten's own, with headers
# in its system root; the targets the project links stand for them.
add_library(SDL::SDL INTERFACE IMPORTED)
# Named on compiling as well as on linking: from Emscripten 3.1.6x on, SDL.h
# stops the compile unless its SDL 1.2 port was asked for.
set_target_properties(SDL::SDL PROPERTIES
  INTERFACE_COMPILE_OPTIONS -sUSE_SDL=1 INTERFACE_LINK_OPTIONS -sUSE_SDL=1)
add_library(OpenGL::GL INTERFACE IMPORTED)

# From -O2 on, linking runs Emscripten's JavaScript optimizer under node, which
# needs the acorn parser of Debian's node-acorn from /usr/share/nodejs: a node
# that is not Debian's own does not look there.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

include(${PROJECT_SOURCE_DIR}/cmake/GTestFromSources.cmake)  # the host's would not link

# emcmake hands CMake "node --experimental-wasm-threads" to run what it builds
# (the unit tests); newer node refuses that option, and nothing here uses threads.
if("--experimental-wasm-threads" IN_LIST CMAKE_CROSSCOMPILING_EMULATOR)
  list(REMOVE_ITEM CMAKE_CROSSCOMPILING_EMULATOR --experimental-wasm-threads)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}"
      CACHE FILEPATH "Runs what the build makes" FORCE)
endif()
