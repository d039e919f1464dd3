# Formats the manual page the way `man` does and fails on any warning, at a narrow and
# at a wide terminal; with groff at hand, also with every groff warning switched on.
# Also checks that the page carries the project's version, and every row of the columns and
# exit status tables that it takes from README.md.
#   cmake -DPAGE=kestran.1 -DVERSION=x.y.z -DREADME=README.md -P check-man-page.cmake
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

include(${CMAKE_CURRENT_LIST_DIR}/../../docs/MarkdownTables.cmake)
foreach(heading IN ITEMS "## Columns" "## Exit statuses")
    if(NOT page_text MATCHES "from the table under '${heading}' in README.md")
        message(FATAL_ERROR "${PAGE} lacks the table under '${heading}' of README.md")
    endif()
endforeach()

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
    kestran_rows_missing_from("${rendered}" ${README} missing)
    if(missing)
        string(APPEND failures "man at width ${width} shows no row ${missing} of README.md's tables\n")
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
