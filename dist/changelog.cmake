# CHANGELOG.md as a Debian changelog, the format a native package's changelog.gz has:
#   cmake -DIN=CHANGELOG.md -DOUT=changelog -DMAINTAINER="Name <address>" -P changelog.cmake
#
#   ## 1.1.0 (2026-12-24)        ->  dsoview (1.1.0) unstable; urgency=medium
#   ### Added                    ->    Added:
#   - an item                    ->    * an item
#     its next line              ->      its next line
#                                    -- Name <address>  Thu, 24 Dec 2026 00:00:00 +0000
# The title and the lines before the first version are left out.

# "Thu, 24 Dec 2026 00:00:00 +0000" of the date YYYY-MM-DD (Zeller's congruence).
function(rfc2822_date iso out)
    string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" whole "${iso}")
    set(y ${CMAKE_MATCH_1})
    math(EXPR m "${CMAKE_MATCH_2} + 0")
    math(EXPR d "${CMAKE_MATCH_3} + 0")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    math(EXPR month_index "${m} - 1")
    list(GET months ${month_index} month)
    set(zy ${y})
    set(zm ${m})
    if(zm LESS 3)
        math(EXPR zm "${zm} + 12")
        math(EXPR zy "${zy} - 1")
    endif()
    math(EXPR k "${zy} % 100")
    math(EXPR j "${zy} / 100")
    math(EXPR h "(${d} + (13 * (${zm} + 1)) / 5 + ${k} + ${k} / 4 + ${j} / 4 + 5 * ${j}) % 7")
    set(days Sat Sun Mon Tue Wed Thu Fri)
    list(GET days ${h} day)
    if(d LESS 10)
        set(d "0${d}")
    endif()
    set(${out} "${day}, ${d} ${month} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS "${IN}" lines ENCODING UTF-8)
set(text "")
set(trailer "")
foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
        set(version ${CMAKE_MATCH_1})
        rfc2822_date(${CMAKE_MATCH_2} date)
        string(APPEND text "${trailer}dsoview (${version}) unstable; urgency=medium\n")
        set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
    elseif(trailer STREQUAL "")
        # the title and the lines above the first version
    elseif(line MATCHES "^### (.+)$")
        string(APPEND text "\n  ${CMAKE_MATCH_1}:\n")
    elseif(line MATCHES "^- (.+)$")
        string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.+)$")
        string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${OUT}" "${text}${trailer}")
