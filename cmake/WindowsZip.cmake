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

install(TARGETS particle-corvane RUNTIME DESTINATION .)
install(FILES ${CORVANE_SDL_DLL} data/particleTGA.tga data/icon.bmp DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${CORVANE_SDL_DOC_DIR}/COPYING.txt DESTINATION . RENAME SDL-LICENSE.txt)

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
