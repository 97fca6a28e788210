# Installation, and the Debian package CPack makes of it. The program reads its
# data from the working directory, so it lives out of PATH in libexec/, its data
# in a folder of its own, and a launcher starts it in the data folder.
#
# By default everything goes into the GNU directories (launcher in bin/, data in
# share/particle-corvane/). CORVANE_GAMES_LAYOUT puts the launcher and the data
# where Debian puts games (games/ and share/games/particle-corvane/), as the
# package needs.
include(GNUInstallDirs)

option(CORVANE_GAMES_LAYOUT "Install the launcher into games/ and the data into share/games/" OFF)
if(CORVANE_GAMES_LAYOUT)
  set(CORVANE_LAUNCHER_DEST games)
  set(CORVANE_DATA_DEST ${CMAKE_INSTALL_DATADIR}/games/particle-corvane)
else()
  set(CORVANE_LAUNCHER_DEST ${CMAKE_INSTALL_BINDIR})
  set(CORVANE_DATA_DEST ${CMAKE_INSTALL_DATADIR}/particle-corvane)
endif()
set(CORVANE_PROGRAM_DEST ${CMAKE_INSTALL_LIBEXECDIR}/particle-corvane)
set(CORVANE_DOC_DEST ${CMAKE_INSTALL_DATAROOTDIR}/doc/particle-corvane)
set(CORVANE_METAINFO_ID org.example.particle_corvane)

install(TARGETS particle-corvane RUNTIME DESTINATION ${CORVANE_PROGRAM_DEST})
install(FILES data/particleTGA.tga data/icon.bmp DESTINATION ${CORVANE_DATA_DEST})
# The menu entry, written when the install prefix is known (cmake/DesktopEntry.cmake).
install(CODE "
  set(CORVANE_DESKTOP_TEMPLATE [==[${PROJECT_SOURCE_DIR}/packaging/particle-corvane.desktop.in]==])
  set(CORVANE_DESKTOP_LAUNCHER [==[${CORVANE_LAUNCHER_DEST}/particle-corvane]==])
  set(CORVANE_DESKTOP_DEST [==[${CMAKE_INSTALL_DATADIR}/applications]==])
  set(CORVANE_DESKTOP_WORK [==[${CMAKE_CURRENT_BINARY_DIR}/desktop-entry]==])")
install(SCRIPT cmake/DesktopEntry.cmake)
install(FILES packaging/${CORVANE_METAINFO_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The man page and the changelog, compressed as Debian wants them: at the
# highest level and without a time stamp, so that every build gives the same
# bytes. Made when the project is configured, so any target, or none, can be
# built before installing.
find_program(CORVANE_GZIP gzip REQUIRED)
set(compressed ${CMAKE_CURRENT_BINARY_DIR}/compressed)
# The page's date is that of the changelog's last entry, as its version is the
# project's: both change with a release and with nothing else. Read here rather
# than with dpkg-parsechangelog, which a plain build does not need.
file(STRINGS packaging/changelog signoffs REGEX "^ -- .*>  ")
set(signoff "")
if(signoffs)
  list(GET signoffs 0 signoff)  # the last entry comes first
endif()
if(NOT signoff MATCHES ">  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in the last entry's line '${signoff}'")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
string(LENGTH ${day} length)
if(length LESS 2)
  set(day 0${day})
endif()
set(CORVANE_MAN_DATE ${year}-${month}-${day})
configure_file(packaging/particle-corvane.6.in ${compressed}/particle-corvane.6 @ONLY)
# The Debian release the package is built on and for, as a suffix of its
# version (+deb12): a package built on Debian 12 depends on Debian 12's
# libraries, one built on Debian 13 on Debian 13's, and the two must not share
# one name. From the major number of /etc/debian_version (of the sysroot when
# cross-building); empty where that holds no number (testing, unstable, a
# derivative), which is said.
function(corvane_debian_version_suffix out)
  set(file "${CMAKE_SYSROOT}/etc/debian_version")
  set(release "")
  if(EXISTS "${file}")
    file(STRINGS "${file}" release LIMIT_COUNT 1)
  endif()
  if(release MATCHES "^([0-9]+)(\\.|$)")
    set(${out} "+deb${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    message(STATUS "${file} names no numbered Debian release ('${release}'): "
                   "the Debian package's version has no +deb suffix")
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
corvane_debian_version_suffix(suffix)
# ./package.sh reads the package's version (and so its file name) from here.
set(CORVANE_DEBIAN_VERSION "${PROJECT_VERSION}${suffix}" CACHE INTERNAL
    "Version of the Debian package, with the Debian release it is built for")
# The package's changelog names the package's own version in its last entry,
# as Debian's tools and lintian expect; the rest is the project's changelog.
file(READ packaging/changelog changelog)
string(REGEX REPLACE "^particle-corvane \\(${PROJECT_VERSION}\\)"
       "particle-corvane (${CORVANE_DEBIAN_VERSION})" packaged_changelog "${changelog}")
if(packaged_changelog STREQUAL changelog AND NOT suffix STREQUAL "")
  message(FATAL_ERROR "packaging/changelog: the last entry is not of version ${PROJECT_VERSION}")
endif()
file(WRITE ${compressed}/changelog "${packaged_changelog}")
execute_process(COMMAND ${CORVANE_GZIP} -9nf particle-corvane.6 changelog
                WORKING_DIRECTORY ${compressed} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${compressed}/particle-corvane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${compressed}/changelog.gz packaging/copyright DESTINATION ${CORVANE_DOC_DEST})

# The launcher. Every path written into it is a single-quoted shell word, so a
# folder named with `$`, backquotes or quotes is taken literally and never runs
# anything. With relative install directories it finds the other two from its
# own place ($here), so the tree works under whatever prefix `cmake --install
# --prefix` or CPack chooses, and still works when moved. An absolute directory
# can only be written in as it is.
function(corvane_shell_word out text)
  string(REPLACE "'" "'\\''" quoted "${text}")
  set(${out} "'${quoted}'" PARENT_SCOPE)
endfunction()

if(IS_ABSOLUTE "${CORVANE_LAUNCHER_DEST}" OR IS_ABSOLUTE "${CORVANE_DATA_DEST}"
   OR IS_ABSOLUTE "${CORVANE_PROGRAM_DEST}")
  foreach(dest LAUNCHER DATA PROGRAM)
    if(IS_ABSOLUTE "${CORVANE_${dest}_DEST}")
      set(full_${dest} ${CORVANE_${dest}_DEST})
    else()
      set(full_${dest} ${CMAKE_INSTALL_PREFIX}/${CORVANE_${dest}_DEST})
    endif()
  endforeach()
  corvane_shell_word(LAUNCHER_DATA_DIR "${full_DATA}")
  corvane_shell_word(LAUNCHER_PROGRAM "${full_PROGRAM}/particle-corvane")
else()
  file(RELATIVE_PATH to_data /${CORVANE_LAUNCHER_DEST} /${CORVANE_DATA_DEST})
  file(RELATIVE_PATH to_program /${CORVANE_LAUNCHER_DEST} /${CORVANE_PROGRAM_DEST}/particle-corvane)
  corvane_shell_word(to_data "${to_data}")
  corvane_shell_word(to_program "${to_program}")
  set(LAUNCHER_DATA_DIR "\"$here\"/${to_data}")
  set(LAUNCHER_PROGRAM "\"$here\"/${to_program}")
endif()
configure_file(packaging/particle-corvane.sh.in launcher/particle-corvane @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/launcher/particle-corvane
        DESTINATION ${CORVANE_LAUNCHER_DEST})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME particle-corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${CORVANE_DEBIAN_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time particle system demonstration in OpenGL")
# Debian shows this paragraph as it stands: lines stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Particle Corvane opens one 640 x 480 OpenGL window and animates four
emitters of small glowing particles: a fire rising from the bottom, a fire
falling from the top, a blue stream drifting up from the right edge and a
green stream sinking from the left. Escape quits; g switches the green stream
off and on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders as Debian wants them whatever the umask of whoever runs CPack (the
# ar members still follow it: ./package.sh fixes the umask).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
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
