# Building for 64-bit Windows with mingw-w64 (cmake/mingw-w64-x86_64.cmake),
# against SDL 1.2 cross-built from Debian's sources (windows/common.sh) and the
# system's opengl32.dll.

# FindSDL would hand SDL's main wrapper (SDLmain, with WinMain) to everything
# that links SDL, the test programs with their own main included; only the demo
# gets it (windows/demo.cmake).
set(SDL_BUILDING_LIBRARY ON)
find_package(SDL REQUIRED)
set_target_properties(SDL::SDL PROPERTIES INTERFACE_LINK_LIBRARIES "${SDL_LIBRARY_TEMP}")
find_library(CORVANE_SDLMAIN_LIBRARY SDLmain REQUIRED)
get_filename_component(sdl_lib_dir "${SDL_LIBRARY_TEMP}" DIRECTORY)
find_file(CORVANE_SDL_DLL SDL.dll HINTS ${sdl_lib_dir}/../bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
find_package(OpenGL REQUIRED)
# OpenGL's functions are declared as plain ones instead of DLL imports, so that
# calls reach them by name: through opengl32's import library in the demo, and
# to the tests' recording double, which defines them, in the test programs.
# Declared as imports, the calls would go to opengl32.dll past the double.
# _GDI32_ is what makes the system headers (wingdi.h) declare them so; it
# changes nothing else.
add_compile_definitions(_GDI32_)

# The C++ runtime and its threads library are linked in, so that SDL.dll is the
# only library the program needs beside the system's. SDL and OpenGL are still
# linked through their import libraries: CMake names those by full path.
add_link_options(-static)

# The program's resources (windows/demo.cmake): windres compiles them, and
# Python packs the icon.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

include(${PROJECT_SOURCE_DIR}/cmake/GTestFromSources.cmake)  # the host's would not link
