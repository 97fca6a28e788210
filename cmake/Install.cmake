# Installation into the GNU directories, and the Debian package CPack makes of
# it. The program reads its data from the working directory, so it lives out of
# PATH in libexec/, its data in share/, and a launcher in bin/ starts it in the
# data folder.
include(GNUInstallDirs)

set(CORVANE_DATA_DEST ${CMAKE_INSTALL_DATADIR}/particle-corvane)
set(CORVANE_PROGRAM_DEST ${CMAKE_INSTALL_LIBEXECDIR}/particle-corvane)

install(TARGETS particle-corvane RUNTIME DESTINATION ${CORVANE_PROGRAM_DEST})
install(FILES data/particleTGA.tga data/icon.bmp DESTINATION ${CORVANE_DATA_DEST})
install(FILES packaging/particle-corvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/icon.png RENAME particle-corvane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)

# With relative install directories the launcher finds the other two from its
# own place, so the tree works under whatever prefix `cmake --install --prefix`
# or CPack chooses, and still works when moved. An absolute directory can only
# be written in as it is.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}"
   OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBEXECDIR}")
  set(LAUNCHER_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/particle-corvane)
  set(LAUNCHER_PROGRAM ${CMAKE_INSTALL_FULL_LIBEXECDIR}/particle-corvane/particle-corvane)
else()
  file(RELATIVE_PATH to_data /${CMAKE_INSTALL_BINDIR} /${CORVANE_DATA_DEST})
  file(RELATIVE_PATH to_program /${CMAKE_INSTALL_BINDIR} /${CORVANE_PROGRAM_DEST}/particle-corvane)
  set(LAUNCHER_DATA_DIR "$here/${to_data}")
  set(LAUNCHER_PROGRAM "$here/${to_program}")
endif()
configure_file(packaging/particle-corvane.sh.in launcher/particle-corvane @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/launcher/particle-corvane
        DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME particle-corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time particle system demonstration in OpenGL")
set(CPACK_PACKAGE_DESCRIPTION
  "Particle Corvane opens one 640 x 480 OpenGL window and animates four emitters of
small glowing particles: a fire rising from the bottom, a fire falling from the
top, a blue stream drifting up from the right edge and a green stream sinking
from the left. Escape quits; g switches the green stream off and on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
  "Particle Corvane maintainers <maintainers@particle-corvane.example>"
  CACHE STRING "Maintainer field of the Debian package")
# dpkg-shlibdeps names the library packages the program links against: SDL 1.2
# (whose compatibility layer over SDL 2 provides the classic package's name),
# the GL dispatch library and the C and C++ runtimes. SDL opens libGL.so.1 at
# run time for its GL window, out of shlibdeps' sight, so that one is named; it
# brings Mesa's GLX and drivers along.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
include(CPack)
