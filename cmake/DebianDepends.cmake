# Run by CPack on each package's staging folder before it is packed: for the .deb, its Depends
# line from dpkg-shlibdeps over every ELF file in it (the libraries the programs and plug-ins
# link, with the lowest versions their symbols need).
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS would do the same, but CPack 3.25 then also writes a
# postinst and a postrm calling ldconfig whenever a shared object lies at most one folder below
# /usr/lib, as the CLAP plug-in does in /usr/lib/clap. A plug-in is not a library the dynamic
# linker looks up, ldconfig has nothing to do for it, and lintian rightly warns about the calls.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

file(GLOB_RECURSE staged_files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(elf_files "")
foreach(path IN LISTS staged_files)
    file(READ "${path}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        list(APPEND elf_files "${path}")
    endif()
endforeach()
if(NOT elf_files)
    message(FATAL_ERROR "DebianDepends: no ELF file in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()

# dpkg-shlibdeps reads debian/control below its working folder, if only to find it empty.
set(work_dir "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(MAKE_DIRECTORY "${work_dir}/debian")
file(WRITE "${work_dir}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O ${elf_files}
    WORKING_DIRECTORY "${work_dir}"
    OUTPUT_VARIABLE shlibdeps_output
    ERROR_VARIABLE shlibdeps_errors
    RESULT_VARIABLE shlibdeps_result)
if(NOT shlibdeps_result EQUAL 0 OR NOT shlibdeps_output MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "DebianDepends: dpkg-shlibdeps failed (${shlibdeps_result}):\n${shlibdeps_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
message(STATUS "DebianDepends: Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
