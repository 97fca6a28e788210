# What the tests share: their Python and its harness, the data folder and one
# way to register a test. GoogleTest was found with the support layer
# (top-level CMakeLists.txt).
include(GoogleTest)

include(${CMAKE_CURRENT_LIST_DIR}/TestPython.cmake)

set(CORVANE_DATA_DIR ${PROJECT_SOURCE_DIR}/data)

# Every test runs with no sound device asked for and a fixed working folder.
set(CORVANE_TEST_ENVIRONMENT SDL_AUDIODRIVER=dummy)
# The Python tests import their harness, corvane_harness, from tests/support.
set(CORVANE_PYTHON_PATH PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/support)

# corvane_list_cases(SCRIPT VAR): the test cases a Python test module lists with
# --list, one a line, as a list in VAR; the build is configured again when the
# module changes, so that a new case cannot be left out.
function(corvane_list_cases script var)
  corvane_list_lines(${script} cases COMMAND ${CMAKE_COMMAND} -E env ${CORVANE_PYTHON_PATH}
                     ${Python3_EXECUTABLE} ${script} --list)
  set(${var} ${cases} PARENT_SCOPE)
endfunction()

# corvane_list_lines(SCRIPT VAR COMMAND cmd...): the lines cmd prints, the
# cases or blocks SCRIPT has, as a list in VAR; the build is configured again
# when SCRIPT changes.
function(corvane_list_lines script var)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "COMMAND")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  execute_process(COMMAND ${ARG_COMMAND} OUTPUT_VARIABLE lines RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "Could not list the test cases of ${script}")
  endif()
  string(REGEX REPLACE "\n$" "" lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(${var} ${lines} PARENT_SCOPE)
endfunction()

# corvane_add_test(NAME COMMAND cmd... [XVFB] [PYTHON] [TIMEOUT s]
#                  [WORKING_DIRECTORY dir] [PROCESSORS n] [LABELS ...]
#                  [ENVIRONMENT ...] [FIXTURES_REQUIRED ...])
# XVFB runs the command with DISPLAY on a private virtual X server of its own;
# PYTHON runs the command, a Python script and its arguments, with the tests'
# Python and the harness on PYTHONPATH; PROCESSORS is how many of CTest's -j
# slots the test takes (1 unless told).
function(corvane_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "XVFB;PYTHON" "TIMEOUT;WORKING_DIRECTORY;PROCESSORS"
                        "COMMAND;LABELS;ENVIRONMENT;FIXTURES_REQUIRED")
  set(command ${ARG_COMMAND})
  if(ARG_PYTHON)
    list(PREPEND command ${Python3_EXECUTABLE})
    list(APPEND ARG_ENVIRONMENT ${CORVANE_PYTHON_PATH})
  endif()
  if(ARG_XVFB)
    list(PREPEND command ${PROJECT_SOURCE_DIR}/tests/support/with_xvfb.sh)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "${CORVANE_TEST_ENVIRONMENT};${ARG_ENVIRONMENT}"
    FIXTURES_REQUIRED "${ARG_FIXTURES_REQUIRED}"
    PROCESSORS ${ARG_PROCESSORS})
endfunction()
