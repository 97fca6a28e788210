# Run at install time (install(SCRIPT) in Install.cmake), once the prefix is
# known: `cmake --install --prefix` gives it, CPack gives the package's (/usr)
# with the staging folder in DESTDIR. Writes the menu entry from its template
# (CORVANE_DESKTOP_TEMPLATE) with Exec naming the launcher by its full path
# (CORVANE_DESKTOP_LAUNCHER, relative to the prefix or absolute), and installs
# it into share/applications (CORVANE_DESKTOP_DEST, likewise).
#
# The full path, because the launcher's folder is often on no PATH the menu
# sees: Debian's games/ is not on systemd's default PATH for the services it
# starts nor on sudo's secure_path. The path is one argument of the Desktop
# Entry rules: quoted when it holds anything but plain letters (with \ " ` $
# escaped inside the quotes), then escaped as a string value (\ doubled) and
# with % doubled, which would otherwise begin a field code.
foreach(name CORVANE_DESKTOP_TEMPLATE CORVANE_DESKTOP_LAUNCHER CORVANE_DESKTOP_DEST
        CORVANE_DESKTOP_WORK)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "DesktopEntry.cmake: ${name} is not set")
  endif()
endforeach()

function(full_path out path)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

full_path(launcher "${CORVANE_DESKTOP_LAUNCHER}")
if(launcher MATCHES "[\n\r]")
  message(FATAL_ERROR "the launcher's path has a line break, which a menu entry cannot hold: ${launcher}")
endif()
set(word "${launcher}")
if(NOT word MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REPLACE "\\" "\\\\" word "${word}")
  string(REPLACE "\"" "\\\"" word "${word}")
  string(REPLACE "`" "\\`" word "${word}")
  string(REPLACE "$" "\\$" word "${word}")
  set(word "\"${word}\"")
endif()
string(REPLACE "\\" "\\\\" word "${word}")
string(REPLACE "%" "%%" word "${word}")
set(CORVANE_DESKTOP_EXEC "${word}")

# A folder of this install's own: two installs at once (into different
# prefixes) must not write one file.
string(RANDOM LENGTH 12 tag)
set(folder "${CORVANE_DESKTOP_WORK}/${tag}")
configure_file("${CORVANE_DESKTOP_TEMPLATE}" "${folder}/particle-corvane.desktop" @ONLY)
full_path(destination "${CORVANE_DESKTOP_DEST}")
file(INSTALL DESTINATION "${destination}" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${folder}/particle-corvane.desktop")
file(REMOVE_RECURSE "${folder}")
