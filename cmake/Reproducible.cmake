# No build path in what the build makes: the compilers write the source and
# build folders' paths into debugging information and __FILE__, and the
# linker's build ID is a hash over all of it, so the same commit built in two
# places would give different programs. Debian's build flags hold such a
# mapping too, but dpkg-buildflags leaves it out for a folder whose path holds
# a space; CMake passes these as single arguments whatever the path holds.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
  # A build folder inside the sources is covered by the mapping above. One
  # outside gets its own, given last: GCC tries the last given first, and
  # clang the longer of two that start alike (/src-build before /src).
  file(RELATIVE_PATH binary_in_source ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(binary_in_source MATCHES "^\\.\\.")
    add_compile_options("-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
  endif()
endif()
