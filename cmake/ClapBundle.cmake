# Builds the CLAP plug-in: on Linux a single module, NAME.clap, in a folder of its own (so
# CLAP_PATH=build/clap shows a host this plug-in and nothing else of the build), exporting only
# clap_entry. The wrapper is ours (source/clap); the CLAP headers come from Debian's dpf-source.
#
# The module links the same processor library as the VST3 and LV2, so all three run the same code.

include(${CMAKE_CURRENT_LIST_DIR}/PluginModule.cmake)

find_path(CLAP_INCLUDE_DIR clap/entry.h PATHS /usr/share/dpf/distrho/src NO_DEFAULT_PATH
          DOC "Folder holding the CLAP 1.1 headers (clap/entry.h); apt-get install dpf-source")
if(NOT CLAP_INCLUDE_DIR)
    message(FATAL_ERROR "CLAP headers not found: run scripts/setup.sh (it installs dpf-source) or set CLAP_INCLUDE_DIR")
endif()

set(VELLOMIRE_INSTALL_CLAP_DIR "lib/clap" CACHE STRING "Where the CLAP plug-in goes, below the prefix")

# The module is installed from its target, so `cmake --install --strip` and the packages strip it.
function(add_clap_bundle target)
    cmake_parse_arguments(ARG "" "BUNDLE_NAME;ID" "SOURCES;LINK" ${ARGN})
    set(bundle_dir "${CMAKE_BINARY_DIR}/clap")
    add_plugin_module(${target}
        NAME ${ARG_BUNDLE_NAME}
        DIRECTORY "${bundle_dir}"
        ENTRY_POINTS clap_entry
        SOURCES ${ARG_SOURCES}
        LINK ${ARG_LINK})
    set_target_properties(${target} PROPERTIES SUFFIX ".clap")
    target_include_directories(${target} SYSTEM PRIVATE "${CLAP_INCLUDE_DIR}")
    target_compile_definitions(${target} PRIVATE VELLOMIRE_CLAP_ID="${ARG_ID}")
    target_link_libraries(${target} PRIVATE vellomire_warnings)
    install(TARGETS ${target} LIBRARY DESTINATION "${VELLOMIRE_INSTALL_CLAP_DIR}")
    set_property(TARGET ${target} PROPERTY CLAP_BUNDLE_PATH "${bundle_dir}/${ARG_BUNDLE_NAME}.clap")
endfunction()
