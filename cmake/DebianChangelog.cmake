# Writes the Debian changelog of the .deb from CHANGELOG.md (run by CMake in script mode, see
# Packaging.cmake):
#
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=vellomire -DVERSION=1.5.1
#         "-DMAINTAINER=Kubro <support@kubro.audio>" -P DebianChangelog.cmake
#
# Each "## VERSION (YYYY-MM-DD)" heading becomes an entry and its "- " items (with their indented
# continuation lines) the entry's "* " items; ChangelogEntries.cmake reads the file and checks
# that its newest entry is VERSION.

# Day of the week, 0 = Sunday (Sakamoto's method), for the RFC 5322 date Debian wants (as
# `date -R` writes it).
function(weekday_name year month day out)
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR index "${month} - 1")
    list(GET offsets ${index} offset)
    if(month LESS 3)
        math(EXPR year "${year} - 1")
    endif()
    math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
    set(names Sun Mon Tue Wed Thu Fri Sat)
    list(GET names ${weekday} name)
    set(${out} ${name} PARENT_SCOPE)
endfunction()

function(trailer year month day out)
    weekday_name(${year} ${month} ${day} weekday)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    math(EXPR index "${month} - 1")
    list(GET months ${index} month_name)
    set(${out} " -- ${MAINTAINER}  ${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000\n" PARENT_SCOPE)
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/ChangelogEntries.cmake")
read_changelog("${CHANGELOG}" "${VERSION}" records)
set(text "")
set(pending_trailer "")
foreach(record IN LISTS records)
    if(record MATCHES "^ENTRY ([^ ]+) ([0-9]+) ([0-9]+) ([0-9]+)$")
        if(NOT pending_trailer STREQUAL "")
            string(APPEND text "\n${pending_trailer}\n")
        endif()
        string(APPEND text "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
        trailer(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} pending_trailer)
    elseif(record MATCHES "^ITEM (.*)$")
        string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(record MATCHES "^MORE (.*)$")
        string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
string(APPEND text "\n${pending_trailer}")
file(WRITE "${OUTPUT}" "${text}")
