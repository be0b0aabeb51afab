# Writes the Debian changelog of the .deb from CHANGELOG.md (run by CMake in script mode, see
# Packaging.cmake):
#
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=vellomire -DVERSION=1.5.1
#         "-DMAINTAINER=Kubro <support@kubro.audio>" -P DebianChangelog.cmake
#
# Each "## VERSION (YYYY-MM-DD)" heading becomes an entry and its "- " items (with their indented
# continuation lines) the entry's "* " items. The newest entry must be VERSION, so the package
# never ships a changelog behind the version it installs.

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

file(STRINGS "${CHANGELOG}" lines)
set(text "")
set(pending_trailer "")
set(first_version "")
foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9][^ ]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
        if(first_version STREQUAL "")
            set(first_version "${CMAKE_MATCH_1}")
        endif()
        if(NOT pending_trailer STREQUAL "")
            string(APPEND text "\n${pending_trailer}\n")
        endif()
        string(APPEND text "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
        trailer(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} pending_trailer)
    elseif(pending_trailer STREQUAL "")
        # The introduction above the first entry.
    elseif(line MATCHES "^- (.*)$")
        string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  +(.*)$")
        string(APPEND text "    ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^$")
    else()
        message(FATAL_ERROR "${CHANGELOG}: not a list item or entry heading: '${line}'")
    endif()
endforeach()
if(pending_trailer STREQUAL "")
    message(FATAL_ERROR "${CHANGELOG} has no '## VERSION (YYYY-MM-DD)' entry")
endif()
if(NOT first_version STREQUAL VERSION)
    message(FATAL_ERROR "${CHANGELOG}'s newest entry is ${first_version}, but VERSION says ${VERSION}")
endif()
string(APPEND text "\n${pending_trailer}")
file(WRITE "${OUTPUT}" "${text}")
