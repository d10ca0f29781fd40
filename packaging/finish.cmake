# Run by CPack after it has made a package, before it moves the package into the
# package folder (CPACK_PACKAGE_FILES names where it is until then).
#
# 1. A .tar.gz or .zip is made again from the staging folder with its members
#    sorted by name: CPack adds them in the order the file system lists them.
#    File times are the build's already (stage.cmake), and archive headers take
#    theirs from SOURCE_DATE_EPOCH. A .deb's ar archive is made again in
#    deterministic mode.
# 2. SHA256SUMS beside the packages, in the form `sha256sum -c` reads, for every
#    package in the folder.
set(_epoch "${CPACK_SYMCONV_SOURCE_DATE_EPOCH}")
get_filename_component(_top "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" NAME)
get_filename_component(_parent "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" DIRECTORY)
foreach(_made IN LISTS CPACK_PACKAGE_FILES)
  if(_made MATCHES "\\.tar\\.gz$")
    execute_process(
      COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${_epoch}
              --format=gnu -cf "${_made}.tar" "${_top}"
      WORKING_DIRECTORY "${_parent}" RESULT_VARIABLE _failed)
    if(NOT _failed)
      execute_process(COMMAND gzip -9nf "${_made}.tar" RESULT_VARIABLE _failed)
      file(RENAME "${_made}.tar.gz" "${_made}")
    endif()
  elseif(_made MATCHES "\\.deb$")
    # The .deb's ar archive again, in deterministic mode: its members' modes
    # (CPack's take the umask's), owners and times the same at any umask.
    set(_members "${_made}.members")
    file(REMOVE_RECURSE "${_members}")
    file(MAKE_DIRECTORY "${_members}")
    execute_process(COMMAND ar x "${_made}" WORKING_DIRECTORY "${_members}" RESULT_VARIABLE _failed)
    if(NOT _failed)
      file(GLOB _control RELATIVE "${_members}" "${_members}/control.tar*")
      file(GLOB _data RELATIVE "${_members}" "${_members}/data.tar*")
      file(REMOVE "${_made}")
      execute_process(COMMAND ar Dqc "${_made}" debian-binary ${_control} ${_data}
                      WORKING_DIRECTORY "${_members}" RESULT_VARIABLE _failed)
    endif()
    file(REMOVE_RECURSE "${_members}")
  elseif(_made MATCHES "\\.zip$")
    file(GLOB_RECURSE _members RELATIVE "${_parent}" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
    list(SORT _members)
    file(REMOVE "${_made}")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E tar cf "${_made}" --format=zip ${_members}
      WORKING_DIRECTORY "${_parent}" RESULT_VARIABLE _failed)
  else()
    set(_failed 0)
  endif()
  if(_failed)
    message(FATAL_ERROR "cannot make ${_made} again with its members sorted")
  endif()
endforeach()

set(_folder "${CPACK_OUTPUT_FILE_PREFIX}")
file(GLOB _present RELATIVE "${_folder}" "${_folder}/*.deb" "${_folder}/*.tar.gz" "${_folder}/*.zip")
set(_names "")
foreach(_name IN LISTS _present)
  list(APPEND _names "${_name}")
  set(_path_${_name} "${_folder}/${_name}")
endforeach()
foreach(_made IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(_name "${_made}" NAME)
  list(APPEND _names "${_name}")
  set(_path_${_name} "${_made}")  # the new one, not the one it replaces
endforeach()
list(REMOVE_DUPLICATES _names)
list(SORT _names)
set(_sums "")
foreach(_name IN LISTS _names)
  file(SHA256 "${_path_${_name}}" _sum)
  string(APPEND _sums "${_sum}  ${_name}\n")
endforeach()
file(WRITE "${_folder}/SHA256SUMS" "${_sums}")
