# Renders the manual page as plain UTF-8 text with CR LF line ends, for the Windows ZIP,
# where there is no man.
#   cmake -DGROFF=groff -DPAGE=kestran.1 -DTEXT=kestran.txt -P render-man-page.cmake
execute_process(
    # -P-cbou: plain characters, no overstrike for bold or underline.
    COMMAND ${GROFF} -t -man -Tutf8 -P-cbou -rLL=78n ${PAGE}
    OUTPUT_VARIABLE text
    ERROR_VARIABLE warnings
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR text STREQUAL "")
    message(FATAL_ERROR "groff could not render ${PAGE} (status ${status}):\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
