# The Python 3 of the tests. The end-to-end tests need Pillow and python-xlib,
# the files made by third-party encoders Pillow, which Debian installs for its
# own interpreter (/usr/bin/python3); one found earlier on PATH may lack them.
#
# An interpreter named with -DPython3_EXECUTABLE, as ./test.sh and the presets
# with tests do, is meant to run every test: a module it lacks stops the
# configure. One that CMake found by itself runs the tests it can: those whose
# modules it lacks are left out, and the configure says which and why.

# Named, or found by an earlier configure of this build (which notes what it found)?
if(DEFINED CACHE{Python3_EXECUTABLE} AND NOT Python3_EXECUTABLE STREQUAL CORVANE_PYTHON_FOUND)
  set(CORVANE_PYTHON_NAMED TRUE)
else()
  set(CORVANE_PYTHON_NAMED FALSE)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(CORVANE_PYTHON_NAMED)
  set(CORVANE_PYTHON_FOUND "" CACHE INTERNAL "The tests' Python, when CMake found it by itself")
else()
  set(CORVANE_PYTHON_FOUND ${Python3_EXECUTABLE} CACHE INTERNAL
      "The tests' Python, when CMake found it by itself")
endif()

# The Debian package of each Python module the tests import beyond the standard library.
set(CORVANE_PYTHON_MODULE_PACKAGE_PIL python3-pil)
set(CORVANE_PYTHON_MODULE_PACKAGE_Xlib python3-xlib)

# corvane_tests_can_import(VAR WHAT MODULE...)
# VAR: whether the tests' Python imports every MODULE, so that the tests named
# by WHAT can be registered. Where it cannot, the configure stops if the
# interpreter was named, and otherwise says that those tests are left out.
function(corvane_tests_can_import var what)
  set(missing)
  foreach(module IN LISTS ARGN)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import ${module}"
                    RESULT_VARIABLE lacks OUTPUT_QUIET ERROR_QUIET)
    if(lacks)
      list(APPEND missing "${module} (Debian: ${CORVANE_PYTHON_MODULE_PACKAGE_${module}})")
    endif()
  endforeach()
  if(NOT missing)
    set(${var} TRUE PARENT_SCOPE)
    return()
  endif()
  list(JOIN missing ", " missing)
  if(CORVANE_PYTHON_NAMED)
    message(FATAL_ERROR "${Python3_EXECUTABLE}, named for the tests, lacks ${missing}, which "
                        "${what} need; install it, or name another interpreter with "
                        "-DPython3_EXECUTABLE=...")
  endif()
  message(STATUS "Left out: ${what}; ${Python3_EXECUTABLE} lacks ${missing}")
  set(${var} FALSE PARENT_SCOPE)
endfunction()

# corvane_add_encoded_tgas(FIXTURE DIR)
# A test that writes TGA files made by Pillow and ImageMagick into DIR, set up as
# the fixture FIXTURE for the tests that read them. CORVANE_ENCODED_TGAS says
# whether it is there (the tests' Python has Pillow).
macro(corvane_add_encoded_tgas fixture dir)
  corvane_tests_can_import(CORVANE_ENCODED_TGAS "the cases that read files made by encoders" PIL)
  if(CORVANE_ENCODED_TGAS)
    add_test(NAME ${fixture}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/make_encoded_tgas.py ${dir})
    set_tests_properties(${fixture} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 60)
  endif()
endmacro()
