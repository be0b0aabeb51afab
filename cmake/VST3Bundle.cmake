# Lays out a VST3 bundle as hosts expect on Linux:
#   NAME.vst3/Contents/<machine>-linux/NAME.so   (x86_64-linux, aarch64-linux: uname's machine name)
#   NAME.vst3/Contents/Resources/moduleinfo.json
# The module exports only the three VST3 entry points, and moduleinfo.json is written by JUCE's
# manifest helper (built here from its single source file) after every link. The shipped .so is
# stripped; its symbols go to NAME.so.debug beside the bundle (not inside it), linked by
# .gnu_debuglink, so debuggers and crash reports still find them.

add_executable(vst3_manifest_helper "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3ManifestHelper.cpp")
target_include_directories(vst3_manifest_helper SYSTEM PRIVATE "${JUCE_MODULES_DIR}" "${JUCE_VST3_SDK_DIR}")
target_compile_options(vst3_manifest_helper PRIVATE -w)
target_link_libraries(vst3_manifest_helper PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)

include(${CMAKE_CURRENT_LIST_DIR}/PluginModule.cmake)

# The folder of the bundle's binary for the machine built for; hosts look it up by uname's name
# for their own CPU.
set(VELLOMIRE_VST3_BINARY_FOLDER "${CMAKE_SYSTEM_PROCESSOR}-linux")

function(add_vst3_bundle target)
    cmake_parse_arguments(ARG "" "BUNDLE_NAME;VERSION" "SOURCES;LINK" ${ARGN})
    set(bundle_dir "${CMAKE_BINARY_DIR}/${ARG_BUNDLE_NAME}.vst3")
    add_plugin_module(${target}
        NAME ${ARG_BUNDLE_NAME}
        DIRECTORY "${bundle_dir}/Contents/${VELLOMIRE_VST3_BINARY_FOLDER}"
        ENTRY_POINTS GetPluginFactory ModuleEntry ModuleExit
        SOURCES ${ARG_SOURCES}
        LINK ${ARG_LINK})

    set(library "${bundle_dir}/Contents/${VELLOMIRE_VST3_BINARY_FOLDER}/${ARG_BUNDLE_NAME}.so")
    set(symbols "${CMAKE_BINARY_DIR}/${ARG_BUNDLE_NAME}.so.debug")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug "${library}" "${symbols}"
        COMMAND ${CMAKE_OBJCOPY} --strip-unneeded "${library}"
        COMMAND ${CMAKE_OBJCOPY} "--add-gnu-debuglink=${symbols}" "${library}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle_dir}/Contents/Resources"
        COMMAND vst3_manifest_helper -create -version "${ARG_VERSION}" -path "${bundle_dir}"
                -output "${bundle_dir}/Contents/Resources/moduleinfo.json"
        VERBATIM)
    add_dependencies(${target} vst3_manifest_helper)
    set_property(TARGET ${target} PROPERTY VST3_BUNDLE_DIR "${bundle_dir}")
endfunction()
