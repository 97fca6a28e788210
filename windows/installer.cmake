# The per-user installer, particle-corvane-<version>-win64-setup.exe beside the
# zip: the files the zip holds, installed by CMake into a staging folder (and
# stripped, as CPack strips them for the zip), packed by NSIS's makensis from
# windows/installer.nsi. `cmake --build --preset windows --target installer`.
find_program(CORVANE_MAKENSIS makensis)
set(CORVANE_INSTALLER ${CMAKE_BINARY_DIR}/${CORVANE_WINDOWS_ZIP_NAME}-setup.exe)
if(CORVANE_MAKENSIS)
  set(stage ${CMAKE_BINARY_DIR}/installer-stage)
  add_custom_command(OUTPUT ${CORVANE_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${stage} --strip
    COMMAND ${CORVANE_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage}
            -DICON=${CORVANE_ICO} -DOUTFILE=${CORVANE_INSTALLER}
            ${PROJECT_SOURCE_DIR}/windows/installer.nsi
    DEPENDS particle-corvane ${PROJECT_SOURCE_DIR}/windows/installer.nsi ${CORVANE_ICO}
            ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt
            ${CMAKE_BINARY_DIR}/SDL-LICENSE.txt
    COMMENT "Making the installer ${CORVANE_WINDOWS_ZIP_NAME}-setup.exe")
  add_custom_target(installer DEPENDS ${CORVANE_INSTALLER})
else()
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E echo "makensis not found: install Debian's nsis package"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
