# Debian's build flags, for the Debian package (CORVANE_DEBIAN_FLAGS, on in the
# `package` preset): what dpkg-buildflags gives with every hardening feature on
# (stack protector, fortified calls, full RELRO with BIND_NOW, PIE), the way
# Debian builds its own packages. Included before any target is made, so that
# every target gets them.
option(CORVANE_DEBIAN_FLAGS "Build with Debian's hardening flags (dpkg-buildflags)" OFF)
if(CORVANE_DEBIAN_FLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              dpkg-buildflags --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}  # the flags map this folder away in debugging paths
      OUTPUT_VARIABLE dpkg_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${dpkg_LDFLAGS}")
endif()
