# Installs the page's folder (CORVANE_PAGE_DIR, made by stage_page.py) into
# CORVANE_PAGE_DESTINATION so that a server serving that folder meanwhile never
# hands out a partly written file, which a browser would then keep for a year
# under its build's name: each file is written under a temporary name beside
# its place and renamed into it, the parts first and index.html, which names
# them, last. A file already there with the same bytes is left as it is.
# Run by `cmake --install` (web/CMakeLists.txt sets the two variables).
if(IS_ABSOLUTE "${CORVANE_PAGE_DESTINATION}")
  set(destination "${CORVANE_PAGE_DESTINATION}")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${CORVANE_PAGE_DESTINATION}")
endif()
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  set(destination "$ENV{DESTDIR}${destination}")
endif()
file(MAKE_DIRECTORY "${destination}")

# What an install that was stopped half way left behind, an hour or more ago
# (a younger one may be another install's, under way).
string(TIMESTAMP now "%s" UTC)
file(GLOB leftovers LIST_DIRECTORIES false "${destination}/.*.installing")
foreach(leftover IN LISTS leftovers)
  file(TIMESTAMP "${leftover}" written "%s" UTC)
  if(written)
    math(EXPR age "${now} - ${written}")
    if(age GREATER 3600)
      file(REMOVE "${leftover}")
    endif()
  endif()
endforeach()

file(GLOB names LIST_DIRECTORIES false RELATIVE "${CORVANE_PAGE_DIR}" "${CORVANE_PAGE_DIR}/*")
list(REMOVE_ITEM names index.html)
list(SORT names)
list(APPEND names index.html)
foreach(name IN LISTS names)
  set(source "${CORVANE_PAGE_DIR}/${name}")
  set(target "${destination}/${name}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
  if(EXISTS "${target}" AND NOT IS_DIRECTORY "${target}" AND NOT IS_SYMLINK "${target}")
    file(SHA256 "${source}" wanted)
    file(SHA256 "${target}" present)
    if(wanted STREQUAL present)
      message(STATUS "Up-to-date: ${target}")
      continue()
    endif()
  endif()
  message(STATUS "Installing: ${target}")
  # Hidden, and not named like a part: a server never hands it out as one.
  string(RANDOM LENGTH 12 ALPHABET 0123456789abcdef tag)
  set(temporary "${destination}/.${name}.${tag}.installing")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${temporary}"
                  RESULT_VARIABLE copied)
  if(NOT copied EQUAL 0)
    file(REMOVE "${temporary}")
    message(FATAL_ERROR "Could not write ${temporary}")
  endif()
  file(CHMOD "${temporary}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RENAME "${temporary}" "${target}")
endforeach()
