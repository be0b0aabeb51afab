# Lays out an LV2 bundle as hosts expect, in a folder of its own so that LV2_PATH=build/lv2 shows
# hosts this bundle and nothing else of the build:
#   lv2/NAME.lv2/NAME.so
#   lv2/NAME.lv2/manifest.ttl, dsp.ttl, ui.ttl
# The module exports only the LV2 entry points. The Turtle files are written by JUCE's manifest
# helper (built here from its single source file), which loads the freshly linked module and asks
# the wrapper to describe itself, as JUCE's own CMake does after every link. PRESET_WRITER names a
# program run right after it, as PRESET_WRITER BUNDLE_DIR URI, to add the presets to the bundle
# (presets.ttl and their entries in the manifest it has just rewritten).
#
# Only the LV2 wrapper's own unit is compiled as LV2 (JucePlugin_Build_LV2=1 and the URI): the
# JUCE modules it links are the ones the VST3 uses, so both formats run the very same code.
#
# CLASS (a plug-in class of the LV2 core, e.g. lv2:ReverbPlugin) and LICENSE (a URI) go into
# dsp.ttl. VERSION (major.minor.patch) becomes LV2's release numbers: LV2 has only a minor and a
# micro version (the major one is in the URI), and takes an odd one, or a minor version of 0, for a
# development build that hosts flag. So every release gets even numbers, growing with the version:
#   lv2:minorVersion = 100 * major + 2 * minor    lv2:microVersion = 2 * patch
# 1.5.1 is 110.2, 1.6.0 is 112.0, 2.0.0 is 200.0 (minor versions up to 49).

include(${CMAKE_CURRENT_LIST_DIR}/PluginModule.cmake)

set(JUCE_LV2_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK")

add_executable(lv2_manifest_helper "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp")
target_compile_options(lv2_manifest_helper PRIVATE -w)
target_link_libraries(lv2_manifest_helper PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)

function(add_lv2_bundle target)
    cmake_parse_arguments(ARG "" "BUNDLE_NAME;URI;VERSION;CLASS;LICENSE;PRESET_WRITER" "LINK" ${ARGN})
    set(bundle_dir "${CMAKE_BINARY_DIR}/lv2/${ARG_BUNDLE_NAME}.lv2")
    set(generated_dir "${CMAKE_BINARY_DIR}/${target}_generated")

    if(NOT ARG_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" OR CMAKE_MATCH_2 GREATER 49)
        message(FATAL_ERROR "add_lv2_bundle: VERSION ${ARG_VERSION} is not major.minor.patch with a minor version below 50")
    endif()
    math(EXPR lv2_minor_version "100 * ${CMAKE_MATCH_1} + 2 * ${CMAKE_MATCH_2}")
    math(EXPR lv2_micro_version "2 * ${CMAKE_MATCH_3}")

    # The wrapper includes this header for its URI, as JUCE's CMake writes it, and for what our
    # patches of it write into dsp.ttl.
    file(WRITE "${generated_dir}/JuceLV2Defines.h"
        "#pragma once\n\n#define JucePlugin_LV2URI \"${ARG_URI}\"\n"
        "#define JucePlugin_LV2PluginClass \"${ARG_CLASS}\"\n"
        "#define JucePlugin_LV2License \"${ARG_LICENSE}\"\n"
        "#define JucePlugin_LV2MinorVersion ${lv2_minor_version}\n"
        "#define JucePlugin_LV2MicroVersion ${lv2_micro_version}\n")
    # The plug-in's definitions say "no LV2" for the shared modules; this one unit is the LV2. The
    # URI comes first: the wrapper's settings check would otherwise name it after the plug-in.
    file(WRITE "${generated_dir}/${target}.cpp"
        "#undef JucePlugin_Build_LV2\n#define JucePlugin_Build_LV2 1\n#include \"JuceLV2Defines.h\"\n"
        "#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>\n")

    add_plugin_module(${target}
        NAME ${ARG_BUNDLE_NAME}
        DIRECTORY "${bundle_dir}"
        ENTRY_POINTS lv2_descriptor lv2ui_descriptor
        SOURCES "${generated_dir}/${target}.cpp"
        LINK ${ARG_LINK})
    target_include_directories(${target} SYSTEM PRIVATE "${generated_dir}" "${JUCE_LV2_SDK_DIR}" "${JUCE_LV2_SDK_DIR}/lv2")
    target_compile_options(${target} PRIVATE -w)

    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND lv2_manifest_helper "$<TARGET_FILE:${target}>"
        VERBATIM)
    add_dependencies(${target} lv2_manifest_helper)
    if(ARG_PRESET_WRITER)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${ARG_PRESET_WRITER} "${bundle_dir}" "${ARG_URI}"
            VERBATIM)
        add_dependencies(${target} ${ARG_PRESET_WRITER})
        # A new writer relinks the module, so the presets it writes replace the old ones.
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:${ARG_PRESET_WRITER}>")
    endif()
    set_property(TARGET ${target} PROPERTY LV2_BUNDLE_DIR "${bundle_dir}")
    set_property(TARGET ${target} PROPERTY LV2_URI "${ARG_URI}")
endfunction()
