# Run by CPack on the staged tree before it makes the Debian package: the manual pages and
# the changelog compressed as Debian's tools expect (gzip -9n, no time stamp), and the
# licence given as the package's copyright file, pointing at Debian's copy of the GPL.

set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/ardentis")
file(GLOB pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/man/man1/*.1")
file(REMOVE "${doc}/LICENSE")
file(COPY "${CPACK_ARDENTIS_DEBIAN_FILES}/copyright" DESTINATION "${doc}")
file(COPY "${CPACK_ARDENTIS_DEBIAN_FILES}/changelog" DESTINATION "${doc}")
foreach(file IN LISTS pages ITEMS "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file}: ${status}")
  endif()
endforeach()
