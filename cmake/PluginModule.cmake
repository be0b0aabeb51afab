# The binary of a plug-in bundle: NAME.so (no "lib" prefix) in DIRECTORY, exporting only the
# format's ENTRY_POINTS, so the JUCE and libstdc++ symbols inside never meet a host's own.
# A missing library is a link error here rather than a failed load in a host.
function(add_plugin_module target)
    cmake_parse_arguments(ARG "" "NAME;DIRECTORY" "SOURCES;LINK;ENTRY_POINTS" ${ARGN})
    set(exports "${CMAKE_BINARY_DIR}/${target}_exports.map")
    list(JOIN ARG_ENTRY_POINTS "; " entry_points)
    file(WRITE "${exports}" "{ global: ${entry_points}; local: *; };\n")

    add_library(${target} MODULE ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINK})
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--as-needed "-Wl,--version-script=${exports}")
    set_target_properties(${target} PROPERTIES
        PREFIX "" OUTPUT_NAME "${ARG_NAME}" SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY "${ARG_DIRECTORY}"
        LINK_DEPENDS "${exports}")
endfunction()
