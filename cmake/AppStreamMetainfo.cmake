# Writes the AppStream metainfo from its template and CHANGELOG.md (run by CMake in script mode,
# see Packaging.cmake):
#
#   cmake -DTEMPLATE=packaging/audio.kubro.vellomire.metainfo.xml.in -DCHANGELOG=CHANGELOG.md
#         -DVERSION=1.5.1 -DHOMEPAGE=https://kubro.audio -DSCREENSHOT=docs/editor.png
#         -DSCREENSHOT_URL=https://... -DOUTPUT=audio.kubro.vellomire.metainfo.xml
#         -P AppStreamMetainfo.cmake
#
# Every CHANGELOG.md entry becomes a <release> with its date and its items as a list (an item's
# lines joined into one); the screenshot's size is read from the picture itself.

include("${CMAKE_CURRENT_LIST_DIR}/ChangelogEntries.cmake")

function(xml_text text out)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_changelog("${CHANGELOG}" "${VERSION}" records)
set(RELEASES "")
set(item "")
set(open_release FALSE)
# Appended once the item's last line is known.
macro(close_item)
    if(NOT item STREQUAL "")
        xml_text("${item}" item)
        string(APPEND RELEASES "          <li>${item}</li>\n")
        set(item "")
    endif()
endmacro()
macro(close_release)
    close_item()
    if(open_release)
        string(APPEND RELEASES "        </ul>\n      </description>\n    </release>\n")
    endif()
endmacro()
foreach(record IN LISTS records)
    if(record MATCHES "^ENTRY ([^ ]+) ([0-9]+) ([0-9]+) ([0-9]+)$")
        close_release()
        string(APPEND RELEASES "    <release version=\"${CMAKE_MATCH_1}\" date=\"${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}\">\n"
                               "      <description>\n        <ul>\n")
        set(open_release TRUE)
    elseif(record MATCHES "^ITEM (.*)$")
        close_item()
        set(item "${CMAKE_MATCH_1}")
    elseif(record MATCHES "^MORE (.*)$")
        string(APPEND item " ${CMAKE_MATCH_1}")
    endif()
endforeach()
close_release()
string(REGEX REPLACE "\n$" "" RELEASES "${RELEASES}")

# A PNG's width and height: the first chunk (IHDR) after the 8-byte signature, bytes 16 to 23.
file(READ "${SCREENSHOT}" png_header LIMIT 24 HEX)
if(NOT png_header MATCHES "^89504e470d0a1a0a0000000d49484452(........)(........)$")
    message(FATAL_ERROR "${SCREENSHOT} is not a PNG picture")
endif()
math(EXPR SCREENSHOT_WIDTH "0x${CMAKE_MATCH_1}")
math(EXPR SCREENSHOT_HEIGHT "0x${CMAKE_MATCH_2}")

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
