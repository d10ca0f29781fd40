# Run by CPack once a package's files are installed in its staging folder and
# before they are archived: adds the files that one kind of package holds and no
# other, then gives every file and folder the time of the build, so that the
# same commit always gives the same archive.
set(_stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(CPACK_GENERATOR STREQUAL "DEB")
  # Debian's own files: the changelog in its form and the lintian overrides;
  # and the README, where Debian keeps a package's documents.
  file(COPY "${CPACK_SYMCONV_DEBIAN_CHANGELOG}" "${CPACK_SYMCONV_README}"
       DESTINATION "${_stage}/usr/share/doc/symconv")
  file(MAKE_DIRECTORY "${_stage}/usr/share/lintian/overrides")
  file(COPY_FILE "${CPACK_SYMCONV_LINTIAN_OVERRIDES}" "${_stage}/usr/share/lintian/overrides/symconv")
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  # At the top, beside bin/ and share/, as in the Windows zip.
  file(COPY ${CPACK_SYMCONV_TOP_FILES} DESTINATION "${_stage}")
endif()
# The program without the compiler's .comment notes (stripped already).
file(GLOB_RECURSE _programs "${_stage}/*/bin/symconv" "${_stage}/bin/symconv")
foreach(_program IN LISTS _programs)
  execute_process(COMMAND "${CPACK_SYMCONV_OBJCOPY}" --remove-section=.comment "${_program}"
                  RESULT_VARIABLE _failed)
  if(_failed)
    message(FATAL_ERROR "cannot remove the .comment section of ${_program}")
  endif()
endforeach()
# Modes as Debian's dh_fixperms gives them, whatever the umask of the clone
# and of the build: folders and programs 0755, every other file 0644.
foreach(_kind "-type;d" "-type;f;-perm;/u+x" "-type;f;!;-perm;/u+x")
  set(_mode 0755)
  if(_kind MATCHES "!")
    set(_mode 0644)
  endif()
  execute_process(COMMAND find "${_stage}" ${_kind} -exec chmod ${_mode} {} +
                  RESULT_VARIABLE _failed)
  if(_failed)
    message(FATAL_ERROR "cannot set the modes in ${_stage}")
  endif()
endforeach()
file(GLOB_RECURSE _files LIST_DIRECTORIES true "${_stage}/*")
list(APPEND _files "${_stage}")
execute_process(
  COMMAND touch -h -d "@${CPACK_SYMCONV_SOURCE_DATE_EPOCH}" ${_files}
  RESULT_VARIABLE _touched)
if(NOT _touched EQUAL 0)
  message(FATAL_ERROR "cannot set the file times in ${_stage}")
endif()
