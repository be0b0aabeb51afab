# CHANGELOG.md as the files made from it at build time read it (DebianChangelog.cmake,
# AppStreamMetainfo.cmake). Its form, as its header states: an introduction, then the entries,
# newest first, each a "## VERSION (YYYY-MM-DD)" heading and one list of "- " items whose further
# lines are indented.
#
#   read_changelog(<CHANGELOG.md> <VERSION> <variable>)
#
# stops with an error at a line of any other form, when there is no entry, and when the newest
# entry is not VERSION (so no package ships a changelog behind the version it installs). Sets the
# variable to a list of records, one per line, in the file's order:
#
#   "ENTRY <version> <YYYY> <MM> <DD>"   a heading
#   "ITEM <text>"                         the first line of an item, without its "- "
#   "MORE <text>"                         a further line of that item, without its indent

function(read_changelog changelog version variable)
    file(STRINGS "${changelog}" lines)
    set(records "")
    set(newest "")
    foreach(line IN LISTS lines)
        # A semicolon in the text stays in its record.
        string(REPLACE ";" "\\;" line "${line}")
        if(line MATCHES "^## ([0-9][^ ]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
            if(newest STREQUAL "")
                set(newest "${CMAKE_MATCH_1}")
            endif()
            list(APPEND records "ENTRY ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4}")
        elseif(newest STREQUAL "")
            # The introduction above the first entry.
        elseif(line MATCHES "^- (.*)$")
            list(APPEND records "ITEM ${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  +(.*)$")
            list(APPEND records "MORE ${CMAKE_MATCH_1}")
        elseif(NOT line STREQUAL "")
            message(FATAL_ERROR "${changelog}: not a list item or entry heading: '${line}'")
        endif()
    endforeach()
    if(newest STREQUAL "")
        message(FATAL_ERROR "${changelog} has no '## VERSION (YYYY-MM-DD)' entry")
    endif()
    if(NOT newest STREQUAL version)
        message(FATAL_ERROR "${changelog}'s newest entry is ${newest}, but VERSION says ${version}")
    endif()
    set(${variable} "${records}" PARENT_SCOPE)
endfunction()
