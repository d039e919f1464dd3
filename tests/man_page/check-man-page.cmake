# Formats the manual page the way `man` does and fails on any warning, at a narrow and
# at a wide terminal; with groff at hand, also with every groff warning switched on.
# Also checks that the page carries the project's version, and every column, exit status and
# failure message that the program holds, as print_facts prints them.
#   cmake -DPAGE=kestran.1 -DVERSION=x.y.z -DFACTS=print_facts -P check-man-page.cmake
cmake_policy(VERSION 3.25)
find_program(MAN man)
find_program(GROFF groff)
if(NOT MAN)
    message("man is not installed: skipped (Debian package man-db)")
    return()
endif()

file(READ "${PAGE}" page_text)
if(NOT page_text MATCHES "\"kestran ${VERSION}\"")
    message(FATAL_ERROR "${PAGE} does not name version ${VERSION} in its title line")
endif()
if(page_text MATCHES "@[A-Za-z_]+@")
    message(FATAL_ERROR "${PAGE} still holds a placeholder: ${CMAKE_MATCH_0}")
endif()

# The entries the page must show, as the program holds them (print_facts): the columns by
# number and name, the exit statuses, the failure messages, the kinds of warnings.
execute_process(COMMAND ${FACTS} OUTPUT_VARIABLE facts RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR facts STREQUAL "")
    message(FATAL_ERROR "${FACTS} printed nothing (status ${status})")
endif()
string(REPLACE ";" "," facts "${facts}")
string(STRIP "${facts}" facts)
string(REPLACE "\n" ";" facts "${facts}")
set(entries "")
set(number 0)
foreach(line IN LISTS facts)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 kind)
    if(kind STREQUAL "column")
        math(EXPR number "${number} + 1")
        list(GET fields 1 name)
        list(APPEND entries "column|${number} ${name}")
    elseif(kind STREQUAL "status" OR kind STREQUAL "message")
        # A status shows as its number, a message as its text.
        if(kind STREQUAL "status")
            list(GET fields 1 text)
        else()
            list(GET fields 3 text)
        endif()
        list(APPEND entries "${kind}|${text}")
    elseif(kind STREQUAL "warning")
        list(GET fields 1 tag)
        list(APPEND entries "warning|${tag}")
    endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/../../docs/CodeTables.cmake)

set(failures "")
foreach(width IN ITEMS 80 60 132)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=${width} MANPAGER=cat PAGER=cat LC_ALL=C.UTF-8
                ${MAN} --warnings -l ${PAGE}
        OUTPUT_VARIABLE rendered
        ERROR_VARIABLE warnings
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
        string(APPEND failures "man --warnings at width ${width} (status ${status}):\n${warnings}\n")
    endif()
    if(NOT rendered MATCHES "TESKAR_RV\\.data")
        string(APPEND failures "man at width ${width} rendered no text:\n${rendered}\n")
    endif()
    kestran_entries_missing_from("${rendered}" "${entries}" missing)
    if(missing)
        string(APPEND failures "man at width ${width} lacks the program's entries ${missing}\n")
    endif()
endforeach()

if(GROFF)
    execute_process(
        COMMAND ${GROFF} -ww -z -t -man -Tutf8 ${PAGE}
        ERROR_VARIABLE warnings
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
        string(APPEND failures "groff -ww (status ${status}):\n${warnings}\n")
    endif()
    # The Windows text of the page, as the ZIP's kestran.txt is rendered.
    execute_process(
        COMMAND ${GROFF} -ww -z -t -man -Tascii -rwindows=1 ${PAGE}
        ERROR_VARIABLE warnings
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
        string(APPEND failures "groff -ww -Tascii -rwindows=1 (status ${status}):\n${warnings}\n")
    endif()
endif()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${PAGE} does not format cleanly:\n${failures}")
endif()
