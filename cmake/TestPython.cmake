# The Python 3 of the end-to-end tests and of the files made by third-party
# encoders. Both need Pillow (and the tests python-xlib), which Debian installs
# for its own interpreter; one found earlier on PATH may lack them, so ./test.sh
# points Python3_EXECUTABLE at Debian's.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import PIL, Xlib"
                RESULT_VARIABLE python_lacks_modules OUTPUT_QUIET ERROR_QUIET)
if(python_lacks_modules)
  message(FATAL_ERROR "${Python3_EXECUTABLE} lacks Pillow or python-xlib (Debian: python3-pil, "
                      "python3-xlib); choose another interpreter with -DPython3_EXECUTABLE=...")
endif()

# corvane_add_encoded_tgas(FIXTURE DIR)
# A test that writes TGA files made by Pillow and ImageMagick into DIR, set up as
# the fixture FIXTURE for the tests that read them.
function(corvane_add_encoded_tgas fixture dir)
  add_test(NAME ${fixture}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/make_encoded_tgas.py ${dir})
  set_tests_properties(${fixture} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 60)
endfunction()
