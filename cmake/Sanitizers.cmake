# What a program of the sanitized build carries besides the compiler's flags.

# corvane_sanitizer_defaults(TARGET [LOADS_GL_DRIVER])
# Gives TARGET the sanitizers' default options and the leak suppressions of
# cmake/sanitizers/lsan.supp (cmake/sanitizers/sanitizer_options.cpp). A program
# that loads the GL driver also keeps every shared object loaded until exit
# (cmake/sanitizers/keep_shared_objects.cpp), so that a leak report can still
# name the module of an allocation made by a library the driver loaded and
# unloaded again. Does nothing outside the sanitized build.
function(corvane_sanitizer_defaults target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "LOADS_GL_DRIVER" "" "")
  if(NOT CORVANE_SANITIZE)
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizers/sanitizer_options.cpp)
  target_compile_definitions(${target} PRIVATE
    CORVANE_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/cmake/sanitizers/lsan.supp")
  if(ARG_LOADS_GL_DRIVER)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizers/keep_shared_objects.cpp)
  endif()
endfunction()
