# The demo for Windows: a GUI program started through SDL's main wrapper, which
# here leaves the standard streams alone (the program opens stdout.txt itself,
# src/platform/windows.cpp). Packed as a zip (cmake/WindowsZip.cmake) and a
# per-user installer (windows/installer.cmake); tested under wine on a private
# Xvfb (tests/windows/).
target_link_libraries(particle-corvane PRIVATE mingw32 ${CORVANE_SDLMAIN_LIBRARY} SDL::SDL -mwindows)

# Its resources: the icon, packed from the menu icons that data/make_data.py
# makes for Linux, the version information and the manifest.
set(CORVANE_ICO ${CMAKE_BINARY_DIR}/particle-corvane.ico)
set(icon_sizes 16 32 48 64 128 256)
list(TRANSFORM icon_sizes REPLACE "(.+)" "${PROJECT_SOURCE_DIR}/data/icons/hicolor/\\1x\\1/apps/particle-corvane.png"
     OUTPUT_VARIABLE menu_icons)
add_custom_command(OUTPUT ${CORVANE_ICO}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/windows/make_ico.py ${CORVANE_ICO}
          ${PROJECT_SOURCE_DIR}/data/icons/hicolor
  DEPENDS ${PROJECT_SOURCE_DIR}/windows/make_ico.py ${menu_icons}
  COMMENT "Packing the menu icons into particle-corvane.ico")
set(CORVANE_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
string(REPLACE "." "," CORVANE_VERSION_COMMAS ${CORVANE_VERSION_QUAD})
set(CORVANE_MANIFEST ${CMAKE_BINARY_DIR}/particle-corvane.manifest)
configure_file(${PROJECT_SOURCE_DIR}/windows/particle-corvane.manifest ${CORVANE_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/windows/particle-corvane.rc.in
               ${CMAKE_BINARY_DIR}/particle-corvane.rc @ONLY)
target_sources(particle-corvane PRIVATE ${CMAKE_BINARY_DIR}/particle-corvane.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/particle-corvane.rc PROPERTIES
  OBJECT_DEPENDS "${CORVANE_ICO};${CORVANE_MANIFEST}")
include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)

# The data files beside the program in the build folder as in the zip, so that
# the build folder runs as it stands.
add_custom_command(TARGET particle-corvane POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${PROJECT_SOURCE_DIR}/data/particleTGA.tga ${PROJECT_SOURCE_DIR}/data/icon.bmp
          ${CORVANE_SDL_DLL} $<TARGET_FILE_DIR:particle-corvane>)
