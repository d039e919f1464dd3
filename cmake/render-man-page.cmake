# Renders a manual page as plain ASCII text with CR LF line ends, for readers without man:
# no bold, underline or overstrike, 80 columns.
#   cmake -DGROFF=/usr/bin/groff -DPAGE=kestran.1 -DOUTPUT=kestran.txt -P render-man-page.cmake
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${GROFF} -t -man -Tascii -rLL=78n -P-cbou ${PAGE}
    OUTPUT_VARIABLE text
    ERROR_VARIABLE warnings
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR text STREQUAL "")
    message(FATAL_ERROR "groff could not render ${PAGE} (status ${status}):\n${warnings}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
