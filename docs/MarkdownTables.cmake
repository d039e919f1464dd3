# Turns a table of README.md into roff for the manual page, so that the columns and the exit
# statuses are typed once, in the README, and the page cannot disagree with it.
#
#   kestran_markdown_table(<markdown file> <heading line> <tag columns> <roff variable>
#                          <tags variable>)
#
# The table is the first one under the heading line. Each row becomes an entry of a tagged
# list (.TP): its first <tag columns> cells make the tag, every further cell a line
# "<column heading>: <cell>". A list, unlike a wide table, fits a terminal of any width.
# <tags variable> gets each row's tag as plain text, for the page's test. Cells may hold
# `code` (set in bold), *emphasis* (italic) and plain text.

# One cell of markdown as roff text.
function(kestran_markdown_cell_to_roff cell out_var)
    string(STRIP "${cell}" text)
    # roff's escape character first, then what roff would read as markup of its own.
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "÷" "\\(di" text "${text}")
    string(REPLACE "×" "\\(mu" text "${text}")
    string(REPLACE "–" "\\(en" text "${text}")
    # Code: bold, with its hyphens as minus signs so that options and numbers copy right.
    set(roff "")
    while(text MATCHES "^([^`]*)`([^`]*)`(.*)$")
        set(code "${CMAKE_MATCH_2}")
        string(REPLACE "-" "\\-" code "${code}")
        string(APPEND roff "${CMAKE_MATCH_1}\\fB${code}\\fR")
        set(text "${CMAKE_MATCH_3}")
    endwhile()
    string(APPEND roff "${text}")
    string(REGEX REPLACE "\\*([^*]+)\\*" "\\\\fI\\1\\\\fR" roff "${roff}")
    set(${out_var} "${roff}" PARENT_SCOPE)
endfunction()

function(kestran_markdown_table markdown heading tag_columns roff_var tags_var)
    file(READ "${markdown}" text)
    string(FIND "${text}" "\n${heading}\n" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${markdown} has no heading '${heading}' for the manual page")
    endif()
    math(EXPR start "${start} + 1")
    string(SUBSTRING "${text}" ${start} -1 text)
    # The section ends at the next heading; its table is the first run of lines that start
    # with '|'.
    string(REGEX MATCH "^[^\n]*\n([^#][^\n]*\n|\n)*" section "${text}")
    string(REGEX MATCH "\n(\\|[^\n]*\n)+" table "${section}")
    if(table STREQUAL "")
        message(FATAL_ERROR "${markdown} has no table under '${heading}'")
    endif()
    if(table MATCHES ";")
        # CMake lists are separated by ';': a cell holding one would be cut wrongly.
        message(FATAL_ERROR "${markdown}: the table under '${heading}' holds ';', which the "
                            "manual page's generator cannot take")
    endif()
    string(STRIP "${table}" table)
    string(REPLACE "\n" ";" lines "${table}")
    list(LENGTH lines line_count)
    if(line_count LESS 3)
        message(FATAL_ERROR "${markdown}: the table under '${heading}' has no rows")
    endif()

    set(rows "")
    set(tags "")
    set(columns 0)
    foreach(line IN LISTS lines)
        # Drop the outer bars, then split at the inner ones.
        string(REGEX REPLACE "^\\|(.*)\\|[ \t]*$" "\\1" line "${line}")
        if(line MATCHES "^[-:| ]+$")
            continue()  # the line under the heading row
        endif()
        string(REPLACE "|" ";" cells "${line}")
        list(LENGTH cells count)
        if(columns EQUAL 0)
            set(columns ${count})
            set(headings "")
            foreach(cell IN LISTS cells)
                kestran_markdown_cell_to_roff("${cell}" roff_cell)
                list(APPEND headings "${roff_cell}")
            endforeach()
            continue()
        elseif(NOT count EQUAL columns)
            message(FATAL_ERROR "${markdown}: a row under '${heading}' has ${count} cells, "
                                "the heading row ${columns}")
        endif()
        set(tag "")
        set(plain_tag "")
        set(entry "")
        set(index 0)
        foreach(cell IN LISTS cells)
            kestran_markdown_cell_to_roff("${cell}" roff_cell)
            if(index LESS tag_columns)
                list(APPEND tag "${roff_cell}")
                string(REPLACE "`" "" plain "${cell}")
                string(STRIP "${plain}" plain)
                list(APPEND plain_tag "${plain}")
            else()
                list(GET headings ${index} column_heading)
                # A line that starts with a dot or a quote would be read as a request.
                list(APPEND entry "\\&${column_heading}: ${roff_cell}")
            endif()
            math(EXPR index "${index} + 1")
        endforeach()
        list(JOIN tag " " tag)
        list(JOIN plain_tag " " plain_tag)
        list(JOIN entry "\n.br\n" entry)
        list(APPEND rows ".TP\n\\&${tag}\n${entry}")
        list(APPEND tags "${plain_tag}")
    endforeach()

    list(JOIN rows "\n" body)
    set(${roff_var}
        ".\\\" Written by docs/CMakeLists.txt from the table under '${heading}' in README.md.\n${body}\n.\\\" End of the table under '${heading}'."
        PARENT_SCOPE)
    set(${tags_var} "${tags}" PARENT_SCOPE)
endfunction()

# Sets KESTRAN_COLUMNS_TABLE and KESTRAN_EXIT_STATUS_TABLE, the two lists of kestran.1.in,
# from README.md, and configures again whenever README.md changes.
macro(kestran_manual_page_tables)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
    kestran_markdown_table(${PROJECT_SOURCE_DIR}/README.md "## Columns" 2
                           KESTRAN_COLUMNS_TABLE kestran_column_tags)
    kestran_markdown_table(${PROJECT_SOURCE_DIR}/README.md "## Exit statuses" 1
                           KESTRAN_EXIT_STATUS_TABLE kestran_status_tags)
endmacro()

# Sets <out variable> to the rows of README.md's two tables that a rendering of the manual
# page lacks: a row shows as a line that starts, after blanks, with its tag ("13 Luminosite",
# "217"). For the page's tests.
function(kestran_rows_missing_from rendered readme out_var)
    kestran_markdown_table(${readme} "## Columns" 2 columns_roff column_tags)
    kestran_markdown_table(${readme} "## Exit statuses" 1 statuses_roff status_tags)
    set(missing "")
    foreach(tag IN LISTS column_tags status_tags)
        string(REGEX REPLACE "([][+*.^$()?|\\])" "\\\\\\1" pattern "${tag}")
        if(NOT rendered MATCHES "\n +${pattern}[ \r\n]")
            list(APPEND missing "${tag}")
        endif()
    endforeach()
    set(${out_var} "${missing}" PARENT_SCOPE)
endfunction()
