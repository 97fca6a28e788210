# The Windows zip: one folder, particle-corvane-<version>-win64/, that runs the
# demo when its program is double-clicked (Windows then starts it in that
# folder, where it finds its sprite and icon). SDL stays the separate,
# replaceable SDL.dll its licence asks for, with that licence and the origin of
# its sources beside it.
get_filename_component(CORVANE_SDL_DOC_DIR "${CORVANE_SDL_DLL}" DIRECTORY)
set(CORVANE_SDL_DOC_DIR "${CORVANE_SDL_DOC_DIR}/../share/doc/SDL")
file(READ "${CORVANE_SDL_DOC_DIR}/debian-source-version.txt" CORVANE_SDL_SOURCE_VERSION)
string(STRIP "${CORVANE_SDL_SOURCE_VERSION}" CORVANE_SDL_SOURCE_VERSION)
configure_file(${PROJECT_SOURCE_DIR}/windows/README.txt.in ${CMAKE_BINARY_DIR}/README.txt
               NEWLINE_STYLE CRLF @ONLY)

# Every text file with Windows' line ends, which Notepad before Windows 10
# needs to show lines at all.
function(corvane_copy_crlf source destination)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination}.tmp "${text}")
  configure_file(${destination}.tmp ${destination} COPYONLY)  # touched only when changed
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
corvane_copy_crlf(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt)
corvane_copy_crlf(${CORVANE_SDL_DOC_DIR}/COPYING.txt ${CMAKE_BINARY_DIR}/SDL-LICENSE.txt)

install(TARGETS particle-corvane RUNTIME DESTINATION .)
install(FILES ${CORVANE_SDL_DLL} data/particleTGA.tga data/icon.bmp DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt
              ${CMAKE_BINARY_DIR}/SDL-LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME particle-corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CORVANE_WINDOWS_ZIP_NAME particle-corvane-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_FILE_NAME ${CORVANE_WINDOWS_ZIP_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# The zip's bytes follow from its content and SOURCE_DATE_EPOCH alone.
find_program(CPACK_CORVANE_PYTHON python3 REQUIRED)
set(CPACK_CORVANE_NORMALIZE_ZIP ${PROJECT_SOURCE_DIR}/cmake/normalize_zip.py)
list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/NormalizeZip.cmake)
include(CPack)
