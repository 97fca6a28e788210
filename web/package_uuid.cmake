# cmake -DPAGE_SCRIPT=particle-corvane.js -DPAGE_DATA=particle-corvane.data -P package_uuid.cmake
# Puts a package UUID made of the data file's SHA-256 in place of the random
# one the file packager wrote into the page's script. A script without one is
# left as it is.
file(SHA256 "${PAGE_DATA}" hash)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*$" "\\1-\\2-\\3-\\4-\\5"
       uuid "${hash}")
file(READ "${PAGE_SCRIPT}" script)
string(REGEX REPLACE "(\"package_uuid\" *: *\")[0-9a-f-]+\"" "\\1${uuid}\"" fixed "${script}")
if(NOT fixed STREQUAL script)
  file(WRITE "${PAGE_SCRIPT}" "${fixed}")
endif()
