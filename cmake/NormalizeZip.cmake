# Run by CPack once it has made the packages (CPACK_POST_BUILD_SCRIPTS): each
# zip among them is written again so that the same commit gives the same bytes
# whoever packs it (cmake/normalize_zip.py).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND ${CPACK_CORVANE_PYTHON} ${CPACK_CORVANE_NORMALIZE_ZIP} ${package}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
