# What is installed besides the program, and the packages made of it by CPack:
# a .deb and a .tar.gz on Linux, a .zip on Windows.

set(_pkg "${CMAKE_CURRENT_LIST_DIR}")
set(_gen "${PROJECT_BINARY_DIR}/packaging")

# The CMake package: find_package(symconv CONFIG) finds it in the prefix where
# the program is, or in an unpacked package (relocatable: it finds the program
# from where it lies).
include(CMakePackageConfigHelpers)
if(WIN32)
  set(_symconv_config_dir cmake)
  set(SYMCONV_CONFIG_TO_PREFIX "..")
  set(SYMCONV_PROGRAM_IN_PREFIX "symconv.exe")
else()
  set(_symconv_config_dir "${CMAKE_INSTALL_DATADIR}/cmake/symconv")
  set(SYMCONV_CONFIG_TO_PREFIX "../../..")
  set(SYMCONV_PROGRAM_IN_PREFIX "${CMAKE_INSTALL_BINDIR}/symconv")
endif()
configure_file("${_pkg}/cmake/symconvConfig.cmake.in" "${_gen}/symconvConfig.cmake" @ONLY)
write_basic_package_version_file("${_gen}/symconvConfigVersion.cmake"
                                 VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)
install(FILES "${_gen}/symconvConfig.cmake" "${_gen}/symconvConfigVersion.cmake"
              "${_pkg}/cmake/symconv-checked-run.cmake"
        DESTINATION "${_symconv_config_dir}")

if(WIN32)
  # Version information and the application manifest, built into symconv.exe.
  set(SYMCONV_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(SYMCONV_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(SYMCONV_MANIFEST "${_gen}/symconv.exe.manifest")
  configure_file("${_pkg}/windows/symconv.exe.manifest" "${SYMCONV_MANIFEST}" @ONLY)
  configure_file("${_pkg}/windows/version.rc.in" "${_gen}/version.rc" @ONLY)
  target_sources(symconv PRIVATE "${_gen}/version.rc")
  set_source_files_properties("${_gen}/version.rc" PROPERTIES OBJECT_DEPENDS "${SYMCONV_MANIFEST}")

  install(FILES README.md LICENSE DESTINATION .)
  # The manual as plain text, made from the manual page's source, beside the
  # program (--help names it there): Windows has no man.
  find_program(GROFF groff)
  if(GROFF)
    configure_file("${PROJECT_SOURCE_DIR}/doc/symconv.1.in" "${_gen}/symconv.1" @ONLY)
    add_custom_command(
      OUTPUT "${_gen}/symconv.txt"
      COMMAND "${GROFF}" -man -Tascii -P-cbou "${_gen}/symconv.1" > "${_gen}/symconv.txt"
      DEPENDS "${_gen}/symconv.1"
      COMMENT "The manual as text")
    add_custom_target(symconv_manual_text ALL DEPENDS "${_gen}/symconv.txt")
    install(FILES "${_gen}/symconv.txt" DESTINATION .)
  else()
    message(STATUS "groff not found: the zip holds no manual (apt-get install groff-base)")
  endif()
  # symconv.exe holds the MinGW-w64 runtime and winpthreads, and GCC's
  # libstdc++ and libgcc, linked in: their notices go beside it.
  configure_file("${_pkg}/windows/NOTICE.txt" "${_gen}/NOTICE.txt" COPYONLY)
  install(FILES "${_gen}/NOTICE.txt" DESTINATION .)
  set(_mingw_copyright "/usr/share/doc/mingw-w64-x86-64-dev/copyright")
  if(EXISTS "${_mingw_copyright}")
    configure_file("${_mingw_copyright}" "${_gen}/mingw-w64-copyright.txt" COPYONLY)
    install(FILES "${_gen}/mingw-w64-copyright.txt" DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  # The manual page, gzipped as man and Debian expect.
  find_program(GZIP gzip REQUIRED)
  configure_file("${PROJECT_SOURCE_DIR}/doc/symconv.1.in" "${_gen}/symconv.1" @ONLY)
  add_custom_command(
    OUTPUT "${_gen}/symconv.1.gz"
    COMMAND "${GZIP}" -9n -c "${_gen}/symconv.1" > "${_gen}/symconv.1.gz"
    DEPENDS "${_gen}/symconv.1"
    COMMENT "Compressing the manual page")
  # The Debian changelog of the package, gzipped the same way.
  add_custom_command(
    OUTPUT "${_gen}/changelog.gz"
    COMMAND "${GZIP}" -9n -c "${_pkg}/debian/changelog" > "${_gen}/changelog.gz"
    DEPENDS "${_pkg}/debian/changelog"
    COMMENT "Compressing the changelog")
  add_custom_target(symconv_docs ALL DEPENDS "${_gen}/symconv.1.gz" "${_gen}/changelog.gz")

  # The copyright file in Debian's format, its licence text taken from LICENSE.
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _license)
  string(REGEX REPLACE "^.*\n\n(Permission is hereby)" "\\1" _terms "${_license}")
  string(REGEX REPLACE "\n+$" "" _terms "${_terms}")
  string(REPLACE "\n\n" "\n.\n" _terms "${_terms}")
  string(REPLACE "\n" "\n " _terms "${_terms}")
  # The program is linked statically: what it holds of the C library and of
  # GCC's runtime is named, with the licences they come under.
  file(WRITE "${_gen}/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: symconv\n"
    "Comment: usr/bin/symconv is linked statically. It holds parts of the GNU C\n"
    " Library, under the GNU Lesser General Public License, version 2.1 or later\n"
    " (/usr/share/common-licenses/LGPL-2.1), and of GCC's libstdc++ and libgcc,\n"
    " under the GNU General Public License, version 3\n"
    " (/usr/share/common-licenses/GPL-3), with the GCC Runtime Library Exception,\n"
    " version 3.1, which lets a program compiled with GCC carry them under its own\n"
    " licence. Their sources are those of the Debian packages named in the\n"
    " package's Built-Using field.\n\n"
    "Files: *\nCopyright: 2026 the symconv authors\nLicense: Expat\n\n"
    "License: Expat\n ${_terms}\n")

  install(FILES "${_gen}/symconv.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${_gen}/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  # Added by packaging/stage.cmake: the .deb's own files, the .tar.gz's top.
  set(CPACK_SYMCONV_DEBIAN_CHANGELOG "${_gen}/changelog.gz")
  set(CPACK_SYMCONV_LINTIAN_OVERRIDES "${_pkg}/debian/lintian-overrides")
  set(CPACK_SYMCONV_TOP_FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE")
  set(CPACK_SYMCONV_README "${PROJECT_SOURCE_DIR}/README.md")
  set(CPACK_SYMCONV_OBJCOPY "${CMAKE_OBJCOPY}")  # the toolchain's, for the processor built for
  # The Debian source packages whose code the static program holds (Debian
  # Policy 7.8): those of the C library and of GCC's runtime it was linked
  # with, as the compiler finds them.
  set(_built_using "")
  foreach(_lib libc.a libstdc++.a libgcc.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_lib}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_path AND EXISTS "${_path}")
      get_filename_component(_path "${_path}" REALPATH)
      execute_process(COMMAND dpkg-query -S "${_path}" OUTPUT_VARIABLE _owner
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _unknown)
      if(NOT _unknown)
        string(REGEX REPLACE ":.*" "" _owner "${_owner}")
        execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" "${_owner}"
                        OUTPUT_VARIABLE _source OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(_source)
          list(APPEND _built_using "${_source}")
        endif()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _built_using)
  list(JOIN _built_using ", " CPACK_SYMCONV_BUILT_USING)
  set(CPACK_GENERATOR DEB TGZ)
  # Named for the processor the program is built for, which may not be the
  # build machine's.
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _processor)
  if(_processor MATCHES "^(amd64|x86_64)$")
    set(_processor x86_64)
  elseif(_processor MATCHES "^(arm64|aarch64)$")
    set(_processor aarch64)
  endif()
  set(CPACK_SYSTEM_NAME linux-${_processor})
endif()

# The time of the build, for every file time in the packages: SOURCE_DATE_EPOCH
# when it is set, else the time of the commit, else a fixed time.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(SYMCONV_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(SYMCONV_SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE SYMCONV_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT SYMCONV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(SYMCONV_SOURCE_DATE_EPOCH 1766361600)  # 2025-12-22, 00:00 UTC
  endif()
endif()
set(CPACK_SYMCONV_SOURCE_DATE_EPOCH "${SYMCONV_SOURCE_DATE_EPOCH}")
configure_file("${_pkg}/cpack_options.cmake.in" "${_gen}/cpack_options.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${_gen}/cpack_options.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${_pkg}/stage.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${_pkg}/finish.cmake")

set(CPACK_PACKAGE_NAME symconv)
set(CPACK_PACKAGE_VENDOR "the symconv authors")
set(CPACK_PACKAGE_CONTACT "symconv authors <symconv@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert linker listings into symbol records")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "symconv-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/packages")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
if(CPACK_SYMCONV_BUILT_USING)
  # CPack has no field of its own for it: the line goes in after the section's.
  string(APPEND CPACK_DEBIAN_PACKAGE_SECTION "\nBuilt-Using: ${CPACK_SYMCONV_BUILT_USING}")
endif()
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian's name of the processor: from the processor built for, or, for one
# not in the map, from dpkg of a native build.
set(_debian_arch_x86_64 amd64)
set(_debian_arch_aarch64 arm64)
set(_debian_arch_i686 i386)
set(_debian_arch_armv7l armhf)
set(_debian_arch_ppc64le ppc64el)
set(_debian_arch_s390x s390x)
set(_debian_arch_riscv64 riscv64)
if(NOT WIN32 AND DEFINED _debian_arch_${_processor})
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_debian_arch_${_processor}})
elseif(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")  # a static program needs nothing
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "symconv reads the public symbol list of a linker listing and writes one
symbol record for every symbol whose five-digit hexadecimal address lies
from FE000H to FFFFFH.
.
It is a batch tool for makefiles and scripts: the listing and the output
file are its two arguments, each optional (standard input and standard
output stand in for them), byte-exact output with CR LF line ends, an exit
status that says whether the conversion worked, and no output left behind
by a run that failed. The program is linked statically.")

include(CPack)
