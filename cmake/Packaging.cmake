# What `cmake --install` lays out under a prefix, and the packages CPack makes of it:
#
#   lib/vst3/VELLOMIRE.vst3      the VST3 bundle    (/usr/lib/vst3 system-wide, ~/.vst3 per user)
#   lib/lv2/VELLOMIRE.lv2        the LV2 bundle     (/usr/lib/lv2 system-wide, ~/.lv2 per user)
#   bin/VELLOMIRE                the Standalone application
#   bin/vellomire-render         the command-line renderer
#   share/doc/vellomire/         the README with its pictures, and INSTALL.md
#
# `cpack` in the build folder makes VELLOMIRE-<version>-linux-x86_64.tar.gz (that layout under one
# folder, with INSTALL.md also at its top as README.md) and a .deb installing it under /usr.

set(VELLOMIRE_INSTALL_VST3_DIR "lib/vst3" CACHE STRING "Where the VST3 bundle goes, below the prefix")
set(VELLOMIRE_INSTALL_LV2_DIR "lib/lv2" CACHE STRING "Where the LV2 bundle goes, below the prefix")
set(VELLOMIRE_INSTALL_DOC_DIR "share/doc/vellomire" CACHE STRING "Where the documentation goes, below the prefix")

# A bundle is installed file by file from its target, so `cmake --install --strip` strips the
# module inside it too.
function(install_vst3_bundle target)
    get_target_property(bundle_dir ${target} VST3_BUNDLE_DIR)
    get_filename_component(bundle_name "${bundle_dir}" NAME)
    set(destination "${VELLOMIRE_INSTALL_VST3_DIR}/${bundle_name}/Contents")
    install(TARGETS ${target} LIBRARY DESTINATION "${destination}/x86_64-linux")
    install(FILES "${bundle_dir}/Contents/Resources/moduleinfo.json" DESTINATION "${destination}/Resources")
endfunction()

function(install_lv2_bundle target)
    get_target_property(bundle_dir ${target} LV2_BUNDLE_DIR)
    get_filename_component(bundle_name "${bundle_dir}" NAME)
    set(destination "${VELLOMIRE_INSTALL_LV2_DIR}/${bundle_name}")
    install(TARGETS ${target} LIBRARY DESTINATION "${destination}")
    # Every Turtle file: the manifest helper's, and any added beside them later (presets).
    install(DIRECTORY "${bundle_dir}/" DESTINATION "${destination}" FILES_MATCHING PATTERN "*.ttl")
endfunction()

install_vst3_bundle(VELLOMIRE_VST3)
install_lv2_bundle(VELLOMIRE_LV2)
install(TARGETS VELLOMIRE_Standalone vellomire-render RUNTIME DESTINATION bin)
install(FILES README.md packaging/INSTALL.md DESTINATION "${VELLOMIRE_INSTALL_DOC_DIR}")
install(FILES docs/editor.png docs/demo-spectrogram.png DESTINATION "${VELLOMIRE_INSTALL_DOC_DIR}/docs")

set(CPACK_PACKAGE_NAME "VELLOMIRE")
set(CPACK_PACKAGE_VENDOR "Kubro")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ambient reverb with a pitch-shifting shimmer (VST3, LV2, Standalone)")
set(CPACK_PACKAGE_FILE_NAME "VELLOMIRE-${PROJECT_VERSION}-linux-x86_64")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
# The tarball is unpacked by hand: its README says where each bundle goes.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageReadme.cmake")
set(CPACK_VELLOMIRE_PACKAGE_README "${PROJECT_SOURCE_DIR}/packaging/INSTALL.md")

set(CPACK_DEBIAN_PACKAGE_NAME "vellomire")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kubro")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Below the summary line: what goes where.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "VST3 and LV2 plug-ins in /usr/lib/vst3 and /usr/lib/lv2, the Standalone\napplication and the command-line renderer in /usr/bin.")

include(CPack)
