# The demo for Windows: a GUI program started through SDL's main wrapper, which
# here leaves the standard streams alone (the program opens stdout.txt itself,
# src/platform/windows.cpp). Packed as a zip (cmake/WindowsZip.cmake) and a
# per-user installer (windows/installer.cmake); tested under wine on a private
# Xvfb.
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

# The zip, made by CPack as package.sh makes it, and the end-to-end tests of
# the program in it under wine, one CTest entry for each case the script lists.
# They share a wine prefix of this build folder's own and end its wine server
# after each run, so they run one at a time.
if(BUILD_TESTING)
  set(WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${CORVANE_WINDOWS_ZIP_NAME}.zip)
  corvane_add_test(windows.zip TIMEOUT 300 LABELS wine
    COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
            -B ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(windows.zip PROPERTIES FIXTURES_SETUP windows_zip)
  corvane_add_test(windows.installer TIMEOUT 300 LABELS wine
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target installer
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(windows.installer PROPERTIES FIXTURES_SETUP windows_installer)

  # The program started as Explorer starts it, with no standard handles.
  add_executable(start_without_handles ${PROJECT_SOURCE_DIR}/tests/windows/start_without_handles.cpp)

  set(WINE_E2E ${CMAKE_CURRENT_LIST_DIR}/wine_e2e.py)
  corvane_list_cases(${WINE_E2E} WINE_CASES)
  foreach(case IN LISTS WINE_CASES)
    corvane_add_test(wine.${case} TIMEOUT 300 LABELS wine
      FIXTURES_REQUIRED windows_zip windows_installer
      COMMAND ${Python3_EXECUTABLE} ${WINE_E2E} ${WINDOWS_ZIP} ${case}
      ENVIRONMENT CORVANE_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-e2e
                  CORVANE_WINDOWS_INSTALLER=${CORVANE_INSTALLER}
                  CORVANE_START_WITHOUT_HANDLES=$<TARGET_FILE:start_without_handles>)
    set_tests_properties(wine.${case} PROPERTIES RUN_SERIAL ON)
  endforeach()
endif()
