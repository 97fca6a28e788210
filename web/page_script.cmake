# The file packager writes a random package UUID into the script at every
# link; the same page would never be the same bytes twice. The one put in its
# place is derived from the data file, so it still changes whenever the data do. (Included from the
# top folder, which makes the target: only there can a step follow its link.)
add_custom_command(TARGET particle-corvane POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DPAGE_SCRIPT=$<TARGET_FILE:particle-corvane>
          -DPAGE_DATA=$<TARGET_FILE_DIR:particle-corvane>/particle-corvane.data
          -P ${CMAKE_CURRENT_LIST_DIR}/package_uuid.cmake)
