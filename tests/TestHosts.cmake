# Our LV2 host on lilv and our CLAP host, as libraries: the format tests (lv2/, clap/) and the
# renders through every format on emulated CPUs (cpu/) load the built bundles in them.
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)
get_target_property(VELLOMIRE_LV2_BUNDLE_DIR VELLOMIRE_LV2 LV2_BUNDLE_DIR)
get_target_property(VELLOMIRE_LV2_URI VELLOMIRE_LV2 LV2_URI)
get_filename_component(VELLOMIRE_LV2_FOLDER "${VELLOMIRE_LV2_BUNDLE_DIR}" DIRECTORY)

add_library(vellomire_lv2_test_host STATIC lv2/Lv2TestHost.cpp)
target_link_libraries(vellomire_lv2_test_host PUBLIC PkgConfig::LILV ${CMAKE_DL_LIBS})
target_link_libraries(vellomire_lv2_test_host PRIVATE vellomire_warnings)
add_dependencies(vellomire_lv2_test_host VELLOMIRE_LV2)

get_target_property(VELLOMIRE_CLAP_PATH VELLOMIRE_CLAP CLAP_BUNDLE_PATH)
add_library(vellomire_clap_test_host STATIC clap/ClapTestHost.cpp)
target_include_directories(vellomire_clap_test_host SYSTEM PUBLIC "${CLAP_INCLUDE_DIR}")
target_include_directories(vellomire_clap_test_host PUBLIC "${PROJECT_SOURCE_DIR}/source")
target_link_libraries(vellomire_clap_test_host PUBLIC ${CMAKE_DL_LIBS})
target_link_libraries(vellomire_clap_test_host PRIVATE vellomire_warnings)
target_compile_definitions(vellomire_clap_test_host PUBLIC VELLOMIRE_CLAP_PATH="${VELLOMIRE_CLAP_PATH}")
add_dependencies(vellomire_clap_test_host VELLOMIRE_CLAP)
