# Run by CPack on each package's staging folder before it is packed: the tarball, unpacked by
# hand, gets its install instructions at the top (the .deb puts everything in place itself).
if(CPACK_GENERATOR STREQUAL "TGZ")
    file(COPY_FILE "${CPACK_VELLOMIRE_PACKAGE_README}" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/README.md")
endif()
