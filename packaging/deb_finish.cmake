# Run by cpack on the staged files, before they are packed: compresses the
# manual pages with gzip -9n, as Debian's manual pages are (man reads both).
file(GLOB quorvane_pages
     "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/man*/*.[0-9]")
foreach(page IN LISTS quorvane_pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page}: ${status}")
  endif()
endforeach()
