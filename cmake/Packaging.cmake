# What `cmake --install` lays out under a prefix, and the packages CPack makes of it:
#
#   lib/vst3/VELLOMIRE.vst3      the VST3 bundle    (/usr/lib/vst3 system-wide, ~/.vst3 per user)
#   lib/lv2/VELLOMIRE.lv2        the LV2 bundle     (/usr/lib/lv2 system-wide, ~/.lv2 per user)
#   bin/VELLOMIRE                the Standalone application
#   bin/vellomire-render         the command-line renderer
#   share/vst3/presets/Kubro/VELLOMIRE/   the 12 factory presets as .vstpreset files, where VST3
#                                hosts look for shared presets
#   share/man/man1/              man pages of both programs, made from their --help by help2man
#   share/applications/vellomire.desktop        the Standalone in the desktop's application menu
#   share/icons/hicolor/*/apps/vellomire.*      its icon: the SVG, and PNGs rendered from it
#   share/metainfo/audio.kubro.vellomire.metainfo.xml   what software centres show (AppStream)
#   share/doc/vellomire/         the README with its pictures, LICENSE, THIRD_PARTY.md,
#                                CHANGELOG.md, and for Debian `copyright` (every licence,
#                                machine-readable) and `changelog.gz` (from CHANGELOG.md)
#
# `cpack` in the build folder makes VELLOMIRE-<version>-linux-<machine>.tar.gz (x86_64, aarch64:
# that layout under one folder, with INSTALL.md at its top as README.md) and a .deb installing it
# under /usr, for the machine built for (amd64, or arm64 from the cross build).

set(VELLOMIRE_INSTALL_VST3_DIR "lib/vst3" CACHE STRING "Where the VST3 bundle goes, below the prefix")
set(VELLOMIRE_INSTALL_LV2_DIR "lib/lv2" CACHE STRING "Where the LV2 bundle goes, below the prefix")
set(VELLOMIRE_INSTALL_DOC_DIR "share/doc/vellomire" CACHE STRING "Where the documentation goes, below the prefix")

# A bundle is installed file by file from its target, so `cmake --install --strip` strips the
# module inside it too.
function(install_vst3_bundle target)
    get_target_property(bundle_dir ${target} VST3_BUNDLE_DIR)
    get_filename_component(bundle_name "${bundle_dir}" NAME)
    set(destination "${VELLOMIRE_INSTALL_VST3_DIR}/${bundle_name}/Contents")
    install(TARGETS ${target} LIBRARY DESTINATION "${destination}/${VELLOMIRE_VST3_BINARY_FOLDER}")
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

# A program that only the installed files need (man pages, icons). Building the plug-ins goes
# without it (scripts/main.sh installs only what that needs): where it is missing, the files that
# need it fail to build, saying what to install.
function(find_packaging_tool variable program why)
    find_program(${variable} ${program})
    if(NOT ${variable})
        set(${variable} ${CMAKE_COMMAND} "-DMISSING=${program} (${why})" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MissingTool.cmake"
            PARENT_SCOPE)
    endif()
endfunction()

set(VELLOMIRE_PACKAGE_MAINTAINER "Kubro <support@kubro.audio>")
set(VELLOMIRE_HOMEPAGE "https://kubro.audio")
set(VELLOMIRE_SCREENSHOT_URL "https://kubro.audio/plugins/vellomire/editor.png" CACHE STRING
    "Where the web serves docs/editor.png, the screenshot software centres show")
set(VELLOMIRE_PACKAGE_FILES_DIR "${CMAKE_BINARY_DIR}/package-files")

# Debian's machine-readable copyright: every licence's text, ours (LICENSE) indented as the
# format wants it, blank lines as " .".
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" AGPL_TEXT)
string(REGEX REPLACE "\n$" "" AGPL_TEXT "${AGPL_TEXT}")
string(REGEX REPLACE "\n" "\n " AGPL_TEXT " ${AGPL_TEXT}")
# Twice: two blank lines in a row overlap in one pass.
string(REGEX REPLACE "\n \n" "\n .\n" AGPL_TEXT "${AGPL_TEXT}")
string(REGEX REPLACE "\n \n" "\n .\n" AGPL_TEXT "${AGPL_TEXT}")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+$" JUCE_VERSION "${JUCE_MODULES_DIR}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
configure_file(packaging/copyright.in "${VELLOMIRE_PACKAGE_FILES_DIR}/copyright" @ONLY)

# The Debian changelog, from CHANGELOG.md.
add_custom_command(OUTPUT "${VELLOMIRE_PACKAGE_FILES_DIR}/changelog.gz"
    COMMAND ${CMAKE_COMMAND} "-DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md"
            "-DOUTPUT=${VELLOMIRE_PACKAGE_FILES_DIR}/changelog" -DPACKAGE=vellomire "-DVERSION=${PROJECT_VERSION}"
            "-DMAINTAINER=${VELLOMIRE_PACKAGE_MAINTAINER}" -P "${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake"
    COMMAND gzip -9nf "${VELLOMIRE_PACKAGE_FILES_DIR}/changelog"
    DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake"
            "${CMAKE_CURRENT_LIST_DIR}/ChangelogEntries.cmake"
    COMMENT "Writing the Debian changelog from CHANGELOG.md"
    VERBATIM)

# The AppStream metainfo, its releases from CHANGELOG.md.
set(VELLOMIRE_METAINFO "${VELLOMIRE_PACKAGE_FILES_DIR}/audio.kubro.vellomire.metainfo.xml")
add_custom_command(OUTPUT "${VELLOMIRE_METAINFO}"
    COMMAND ${CMAKE_COMMAND} "-DTEMPLATE=${PROJECT_SOURCE_DIR}/packaging/audio.kubro.vellomire.metainfo.xml.in"
            "-DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md" "-DVERSION=${PROJECT_VERSION}"
            "-DHOMEPAGE=${VELLOMIRE_HOMEPAGE}" "-DSCREENSHOT=${PROJECT_SOURCE_DIR}/docs/editor.png"
            "-DSCREENSHOT_URL=${VELLOMIRE_SCREENSHOT_URL}" "-DOUTPUT=${VELLOMIRE_METAINFO}"
            -P "${CMAKE_CURRENT_LIST_DIR}/AppStreamMetainfo.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/audio.kubro.vellomire.metainfo.xml.in" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
            "${PROJECT_SOURCE_DIR}/docs/editor.png" "${CMAKE_CURRENT_LIST_DIR}/AppStreamMetainfo.cmake"
            "${CMAKE_CURRENT_LIST_DIR}/ChangelogEntries.cmake"
    COMMENT "Writing the AppStream metainfo"
    VERBATIM)

# The icon in the hicolor theme's sizes, drawn from its SVG (the scalable size is the SVG itself).
find_packaging_tool(RSVG_CONVERT_PROGRAM rsvg-convert "it draws the icons")
set(VELLOMIRE_ICON_SVG "${PROJECT_SOURCE_DIR}/packaging/vellomire.svg")
set(VELLOMIRE_ICON_SIZES 16 32 48 64 128 256)
set(VELLOMIRE_ICON_PNGS "")
foreach(size IN LISTS VELLOMIRE_ICON_SIZES)
    set(png "${VELLOMIRE_PACKAGE_FILES_DIR}/icons/${size}x${size}/vellomire.png")
    add_custom_command(OUTPUT "${png}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${VELLOMIRE_PACKAGE_FILES_DIR}/icons/${size}x${size}"
        COMMAND ${RSVG_CONVERT_PROGRAM} --width=${size} --height=${size} --output=${png} "${VELLOMIRE_ICON_SVG}"
        DEPENDS "${VELLOMIRE_ICON_SVG}"
        COMMENT "Drawing the ${size} x ${size} icon"
        VERBATIM)
    list(APPEND VELLOMIRE_ICON_PNGS "${png}")
endforeach()

# Man pages from the programs' own --help and --version, so they never disagree with them.
find_packaging_tool(HELP2MAN_PROGRAM help2man "it writes the man pages")
set(VELLOMIRE_MAN_PAGES "")
function(add_man_page target summary)
    get_target_property(program ${target} OUTPUT_NAME)
    if(NOT program)
        set(program ${target})
    endif()
    set(page "${VELLOMIRE_PACKAGE_FILES_DIR}/${program}.1")
    set(run "$<TARGET_FILE:${target}>")
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        # help2man runs the program itself: in a cross build through the emulator, by a script of
        # the program's own name (the name the page gives it).
        list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
        set(run "${VELLOMIRE_PACKAGE_FILES_DIR}/emulated/${program}")
        file(GENERATE OUTPUT "${run}" CONTENT "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:${target}>\" \"$@\"\n"
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
    add_custom_command(OUTPUT "${page}.gz"
        COMMAND ${HELP2MAN_PROGRAM} --no-info "--name=${summary}" --section=1 "--output=${page}" "${run}"
        COMMAND gzip -9nf "${page}"
        DEPENDS ${target}
        COMMENT "Writing the man page of ${program}"
        VERBATIM)
    set(VELLOMIRE_MAN_PAGES ${VELLOMIRE_MAN_PAGES} "${page}.gz" PARENT_SCOPE)
endfunction()
add_man_page(vellomire-render "run audio files through the VELLOMIRE reverb as a host does")
add_man_page(VELLOMIRE_Standalone "the VELLOMIRE reverb as a standalone application")
add_custom_target(vellomire_package_files ALL
    DEPENDS "${VELLOMIRE_PACKAGE_FILES_DIR}/changelog.gz" ${VELLOMIRE_MAN_PAGES} "${VELLOMIRE_METAINFO}" ${VELLOMIRE_ICON_PNGS})

install_vst3_bundle(VELLOMIRE_VST3)
install_lv2_bundle(VELLOMIRE_LV2)
install(TARGETS VELLOMIRE_Standalone vellomire-render RUNTIME DESTINATION bin)
# Shared presets, where VST3 hosts on Linux look for them (/usr/share/vst3/presets/COMPANY/PLUG-IN).
install(DIRECTORY "${VELLOMIRE_VST3_PRESETS_DIR}/" DESTINATION "share/vst3/presets/Kubro/VELLOMIRE"
        FILES_MATCHING PATTERN "*.vstpreset")
install(FILES ${VELLOMIRE_MAN_PAGES} DESTINATION "share/man/man1")
install(FILES packaging/vellomire.desktop DESTINATION "share/applications")
install(FILES "${VELLOMIRE_ICON_SVG}" DESTINATION "share/icons/hicolor/scalable/apps")
foreach(size IN LISTS VELLOMIRE_ICON_SIZES)
    install(FILES "${VELLOMIRE_PACKAGE_FILES_DIR}/icons/${size}x${size}/vellomire.png"
            DESTINATION "share/icons/hicolor/${size}x${size}/apps")
endforeach()
install(FILES "${VELLOMIRE_METAINFO}" DESTINATION "share/metainfo")
# INSTALL.md is the tarball's README (at its top); installed, it would only tell how to install.
install(FILES README.md LICENSE THIRD_PARTY.md CHANGELOG.md
              "${VELLOMIRE_PACKAGE_FILES_DIR}/copyright" "${VELLOMIRE_PACKAGE_FILES_DIR}/changelog.gz"
        DESTINATION "${VELLOMIRE_INSTALL_DOC_DIR}")
install(FILES docs/editor.png docs/editor-200.png docs/demo-spectrogram.png DESTINATION "${VELLOMIRE_INSTALL_DOC_DIR}/docs")

set(CPACK_PACKAGE_NAME "VELLOMIRE")
set(CPACK_PACKAGE_VENDOR "Kubro")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ambient reverb with a pitch-shifting shimmer (VST3, LV2, CLAP, Standalone)")
set(CPACK_PACKAGE_FILE_NAME "VELLOMIRE-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
# The tarball is unpacked by hand: its README says where each bundle goes. The .deb's Depends
# are found by DebianDepends.cmake, not by CPack's CPACK_DEBIAN_PACKAGE_SHLIBDEPS (it says why).
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageReadme.cmake" "${CMAKE_CURRENT_LIST_DIR}/DebianDepends.cmake")
set(CPACK_VELLOMIRE_PACKAGE_README "${PROJECT_SOURCE_DIR}/packaging/INSTALL.md")

set(CPACK_DEBIAN_PACKAGE_NAME "vellomire")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELLOMIRE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELLOMIRE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# CPack takes the architecture of the machine it runs on; a cross build's is its target's.
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t "${CMAKE_LIBRARY_ARCHITECTURE}" -q DEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
# Debian's virtual packages for plug-in formats, which its own plug-in packages provide too.
set(CPACK_DEBIAN_PACKAGE_PROVIDES "lv2-plugin, vst3-plugin, clap-plugin")
# Below the summary line: what goes where.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "VST3, LV2 and CLAP plug-ins in /usr/lib/vst3, /usr/lib/lv2 and /usr/lib/clap,\nthe Standalone application (in the desktop's application menu) and the\ncommand-line renderer in /usr/bin, and twelve factory presets in\n/usr/share/vst3/presets/Kubro/VELLOMIRE.")

include(CPack)
