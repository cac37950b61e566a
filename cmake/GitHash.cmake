# Writes the commit the sources are at into OUTPUT ("git_hash.txt", read by the licences and version
# screens and sent with every server request). Run at every build; the file changes only with the commit.
# Without git or outside a checkout the file is left as it is.
if(NOT GIT)
  return()
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE} rev-parse HEAD
  OUTPUT_VARIABLE hash RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(failed OR hash STREQUAL "")
  return()
endif()
set(written "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} written)
endif()
if(NOT written STREQUAL hash)
  file(WRITE ${OUTPUT} "${hash}")
endif()
