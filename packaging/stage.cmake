# Run by CPack once a package's files are installed in its staging folder and
# before they are archived: adds the files that one kind of package holds and no
# other, then gives every file and folder the time of the build, so that the
# same commit always gives the same archive.
set(_stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(CPACK_GENERATOR STREQUAL "DEB")
  # Debian's own files: the changelog in its form and the lintian overrides.
  file(COPY "${CPACK_SYMCONV_DEBIAN_CHANGELOG}"
       DESTINATION "${_stage}/usr/share/doc/symconv")
  file(MAKE_DIRECTORY "${_stage}/usr/share/lintian/overrides")
  file(COPY_FILE "${CPACK_SYMCONV_LINTIAN_OVERRIDES}" "${_stage}/usr/share/lintian/overrides/symconv")
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  # At the top, beside bin/ and share/, as in the Windows zip.
  file(COPY ${CPACK_SYMCONV_TOP_FILES} DESTINATION "${_stage}")
endif()
file(GLOB_RECURSE _files LIST_DIRECTORIES true "${_stage}/*")
list(APPEND _files "${_stage}")
execute_process(
  COMMAND touch -h -d "@${CPACK_SYMCONV_SOURCE_DATE_EPOCH}" ${_files}
  RESULT_VARIABLE _touched)
if(NOT _touched EQUAL 0)
  message(FATAL_ERROR "cannot set the file times in ${_stage}")
endif()
