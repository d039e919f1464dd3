# Writes the manual page's lists of columns, exit statuses, failure messages and warning kinds
# from the lists that the converter itself is compiled from (src/row_columns.inc,
# src/failure/exit_statuses.inc, src/failure/failure_codes.inc, src/warning_kinds.inc), so
# that each is stated once and the page cannot disagree with the program. CMake reads them
# rather than a program run at build time: the Windows build cross-compiles, and makes its text
# of the page all the same.
#
# Each list becomes a tagged list (.TP), which, unlike a wide table, fits a terminal of any
# width. Texts may hold `code` (set in bold), *emphasis* (italic) and plain text.

# A text of the lists as roff.
function(kestran_code_text_to_roff text out_var)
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
        # \% keeps an option or a name from being hyphenated.
        string(APPEND roff "${CMAKE_MATCH_1}\\fB\\%${code}\\fR")
        set(text "${CMAKE_MATCH_3}")
    endwhile()
    string(APPEND roff "${text}")
    string(REGEX REPLACE "\\*([^*]+)\\*" "\\\\fI\\1\\\\fR" roff "${roff}")
    # A line that starts with a dot or a quote would be read as a request.
    set(${out_var} "\\&${roff}" PARENT_SCOPE)
endfunction()

# The calls of one list file, in order, as "MACRO|arguments" items: one call a line, as the
# file's own comment asks, which this checks.
function(kestran_code_list_calls file out_var)
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endif()
    # CMake lists are separated by ';': while the texts travel in lists, a ';' in them is
    # the unit separator, put back by kestran_code_list_roff.
    file(READ ${file} content)
    string(ASCII 31 separator)
    string(REPLACE ";" "${separator}" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(calls "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^//" OR line STREQUAL "")
            continue()
        endif()
        if(NOT line MATCHES "^(KESTRAN_[A-Z_]+)\\((.*)\\)$")
            message(FATAL_ERROR "${file}: not one call on one line: ${line}")
        endif()
        set(macro "${CMAKE_MATCH_1}")
        set(arguments "${CMAKE_MATCH_2}")
        if(arguments MATCHES "\\\\")
            # A C++ escape would read otherwise here.
            message(FATAL_ERROR "${file}: '\\' in ${line}")
        endif()
        list(APPEND calls "${macro}|${arguments}")
    endforeach()
    set(${out_var} "${calls}" PARENT_SCOPE)
endfunction()

# <out var>: a list's roff, <body> with its ';' back (see kestran_code_list_calls), and a
# comment that names the list it was written from.
function(kestran_code_list_roff list_file body out_var)
    string(ASCII 31 separator)
    string(REPLACE "${separator}" ";" body "${body}")
    string(STRIP "${body}" body)
    set(${out_var} ".\\\" Written from ${list_file} by docs/CodeTables.cmake.\n${body}" PARENT_SCOPE)
endfunction()

# The text of a call that has one string, last: its arguments end with "...".
function(kestran_code_last_string arguments out_var)
    if(NOT arguments MATCHES "\"([^\"]*)\"$")
        message(FATAL_ERROR "no text in (${arguments})")
    endif()
    set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# <roff var>: the columns of a row; <tags var>: "1 source_id" and so on, as the page shows them.
function(kestran_columns_list source_dir roff_var tags_var)
    kestran_code_list_calls(${source_dir}/src/row_columns.inc calls)
    set(body "")
    set(tags "")
    set(number 0)
    foreach(call IN LISTS calls)
        if(NOT call MATCHES "^KESTRAN_(STAR|RV)_COLUMN\\|[A-Z_]+, \"([^\"]+)\", [a-z_]+, ([a-z_]+), [^,]+, [0-9]+, \"([^\"]*)\", \"([^\"]*)\"$")
            message(FATAL_ERROR "src/row_columns.inc: a column not in the form its comment gives: ${call}")
        endif()
        set(record ${CMAKE_MATCH_1})
        set(name "${CMAKE_MATCH_2}")
        set(when ${CMAKE_MATCH_3})
        set(from "${CMAKE_MATCH_4}")
        set(example "${CMAKE_MATCH_5}")
        # When the field is empty follows from WrittenWhen, and for the RV part from the
        # lookup too.
        set(empty_when_STAR_always "never")
        set(empty_when_STAR_flag_set "flagged absent")
        set(empty_when_RV_always "no RV data")
        set(empty_when_RV_positive "no RV data, or not above 0")
        if(NOT DEFINED empty_when_${record}_${when})
            message(FATAL_ERROR "src/row_columns.inc: ${name}: no page text for a ${record} column written when ${when}")
        endif()
        math(EXPR number "${number} + 1")
        kestran_code_text_to_roff("${number} `${name}`" tag)
        kestran_code_text_to_roff("from: ${from}" from_roff)
        kestran_code_text_to_roff("text, example: `${example}`" example_roff)
        kestran_code_text_to_roff("empty when: ${empty_when_${record}_${when}}" empty_roff)
        string(APPEND body ".TP\n${tag}\n${from_roff}\n.br\n${example_roff}\n.br\n${empty_roff}\n")
        list(APPEND tags "${number} ${name}")
    endforeach()
    kestran_code_list_roff(src/row_columns.inc "${body}" roff)
    set(${roff_var} "${roff}" PARENT_SCOPE)
    set(${tags_var} "${tags}" PARENT_SCOPE)
endfunction()

# <roff var>: the exit statuses, each with its meaning as the usage text gives it and what the
# page adds; <tags var>: the statuses.
function(kestran_exit_status_list source_dir roff_var tags_var)
    kestran_code_list_calls(${source_dir}/src/failure/exit_statuses.inc calls)
    set(body "")
    set(tags "")
    foreach(call IN LISTS calls)
        kestran_code_last_string("${call}" text)
        # The usage text's words, options among them: hyphens as minus signs.
        string(REPLACE "-" "\\-" usage "${text}")
        if(call MATCHES "^KESTRAN_EXIT_STATUS\\|[a-z_]+, ([0-9]+), ")
            list(APPEND tags ${CMAKE_MATCH_1})
            string(APPEND body ".TP\n\\&${CMAKE_MATCH_1}\n\\&${usage}\n")
        elseif(call MATCHES "^KESTRAN_EXIT_USAGE\\|" AND NOT body STREQUAL "")
            string(APPEND body "\\&${usage}\n")
        elseif(call MATCHES "^KESTRAN_EXIT_PAGE\\|" AND NOT body STREQUAL "")
            kestran_code_text_to_roff("${text}" page)
            string(APPEND body ".br\n${page}\n")
        else()
            message(FATAL_ERROR "src/failure/exit_statuses.inc: out of place: ${call}")
        endif()
    endforeach()
    kestran_code_list_roff(src/failure/exit_statuses.inc "${body}" roff)
    set(${roff_var} "${roff}" PARENT_SCOPE)
    set(${tags_var} "${tags}" PARENT_SCOPE)
endfunction()

# <roff var>: the failure messages with when kestran gives each; <tags var>: the messages (the
# unknown form with NNN for its digits).
function(kestran_failure_message_list source_dir roff_var tags_var)
    kestran_code_list_calls(${source_dir}/src/failure/failure_codes.inc calls)
    set(body "")
    set(tags "")
    foreach(call IN LISTS calls)
        kestran_code_last_string("${call}" text)
        if(call MATCHES "^KESTRAN_FAILURE_CODE\\|")
            list(APPEND tags "${text}")
            kestran_code_text_to_roff("`${text}`" message)
            string(APPEND body ".TP\n${message}\n")
        elseif(call MATCHES "^KESTRAN_FAILURE_UNKNOWN\\|")
            list(APPEND tags "${text}NNN")
            string(REPLACE "-" "\\-" message "${text}")
            string(APPEND body ".TP\n.BI \"${message}\" NNN\n")
        elseif(call MATCHES "^KESTRAN_FAILURE_CAUSE\\|" AND NOT body STREQUAL "")
            kestran_code_text_to_roff("${text}" cause)
            string(APPEND body "${cause}\n")
        else()
            message(FATAL_ERROR "src/failure/failure_codes.inc: out of place: ${call}")
        endif()
    endforeach()
    kestran_code_list_roff(src/failure/failure_codes.inc "${body}" roff)
    set(${roff_var} "${roff}" PARENT_SCOPE)
    set(${tags_var} "${tags}" PARENT_SCOPE)
endfunction()

# <roff var>: the kinds of warnings, each tag with when it is given; <tags var>: the tags.
function(kestran_warning_kind_list source_dir roff_var tags_var)
    kestran_code_list_calls(${source_dir}/src/warning_kinds.inc calls)
    set(body "")
    set(tags "")
    foreach(call IN LISTS calls)
        if(NOT call MATCHES "^KESTRAN_WARNING_KIND\\|[a-z_]+, \"([a-z-]+)\", \"([^\"]*)\"$")
            message(FATAL_ERROR "src/warning_kinds.inc: a kind not in the form its comment gives: ${call}")
        endif()
        list(APPEND tags "${CMAKE_MATCH_1}")
        kestran_code_text_to_roff("`${CMAKE_MATCH_1}`" tag)
        kestran_code_text_to_roff("${CMAKE_MATCH_2}" when)
        string(APPEND body ".TP\n${tag}\n${when}\n")
    endforeach()
    kestran_code_list_roff(src/warning_kinds.inc "${body}" roff)
    set(${roff_var} "${roff}" PARENT_SCOPE)
    set(${tags_var} "${tags}" PARENT_SCOPE)
endfunction()

# Sets KESTRAN_COLUMNS_TABLE, KESTRAN_EXIT_STATUS_TABLE, KESTRAN_FAILURE_MESSAGES and
# KESTRAN_WARNING_KINDS, the lists of kestran.1.in, and configures again whenever one of their
# files changes.
macro(kestran_manual_page_tables)
    kestran_columns_list(${PROJECT_SOURCE_DIR} KESTRAN_COLUMNS_TABLE kestran_column_tags)
    kestran_exit_status_list(${PROJECT_SOURCE_DIR} KESTRAN_EXIT_STATUS_TABLE kestran_status_tags)
    kestran_failure_message_list(${PROJECT_SOURCE_DIR} KESTRAN_FAILURE_MESSAGES kestran_message_tags)
    kestran_warning_kind_list(${PROJECT_SOURCE_DIR} KESTRAN_WARNING_KINDS kestran_warning_tags)
endmacro()

# Sets <out var> to the entries of the three lists that a rendering of the page lacks, given as
# "<kind>|<tag>" items (kind: column, status, message): an entry shows as a line that starts,
# after blanks, with its tag. Hyphens are left out of the comparison: a formatter may draw one
# as another character.
function(kestran_entries_missing_from rendered entries out_var)
    string(REGEX REPLACE "-|‐|−" "" rendered "${rendered}")
    set(missing "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^[a-z]+\\|" "" tag "${entry}")
        string(REPLACE "-" "" tag "${tag}")
        string(REGEX REPLACE "([][+*.^$()?|\\])" "\\\\\\1" pattern "${tag}")
        if(NOT rendered MATCHES "\n +${pattern}[ \r\n]")
            list(APPEND missing "${entry}")
        endif()
    endforeach()
    set(${out_var} "${missing}" PARENT_SCOPE)
endfunction()

# The three lists' entries as kestran_entries_missing_from takes them, read from the lists.
function(kestran_page_entries source_dir out_var)
    kestran_columns_list(${source_dir} roff column_tags)
    kestran_exit_status_list(${source_dir} roff status_tags)
    kestran_failure_message_list(${source_dir} roff message_tags)
    kestran_warning_kind_list(${source_dir} roff warning_tags)
    set(entries "")
    foreach(kind IN ITEMS column status message warning)
        foreach(tag IN LISTS ${kind}_tags)
            list(APPEND entries "${kind}|${tag}")
        endforeach()
    endforeach()
    set(${out_var} "${entries}" PARENT_SCOPE)
endfunction()
