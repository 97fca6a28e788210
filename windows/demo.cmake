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

  set(WINE_E2E ${CMAKE_CURRENT_LIST_DIR}/wine_e2e.py)
  corvane_list_cases(${WINE_E2E} WINE_CASES)
  foreach(case IN LISTS WINE_CASES)
    corvane_add_test(wine.${case} TIMEOUT 300 LABELS wine FIXTURES_REQUIRED windows_zip
      COMMAND ${Python3_EXECUTABLE} ${WINE_E2E} ${WINDOWS_ZIP} ${case}
      ENVIRONMENT CORVANE_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-e2e)
    set_tests_properties(wine.${case} PROPERTIES RUN_SERIAL ON)
  endforeach()
endif()
