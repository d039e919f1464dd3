# Renders the manual page as the reference of kestran.exe, for the Windows ZIP, where there
# is no man: the page's Windows text (register windows set), in plain ASCII, which a console
# shows right whatever its code page (`type kestran.txt`), with CR LF line ends.
#   cmake -DGROFF=groff -DPAGE=kestran.1 -DTEXT=kestran.txt -P render-man-page.cmake
execute_process(
    # -P-cbou: plain characters, no overstrike for bold or underline. -rHY=0: no word is
    # hyphenated, so that names, paths and registry keys copy whole.
    COMMAND ${GROFF} -t -man -Tascii -P-cbou -rLL=78n -rHY=0 -rwindows=1 ${PAGE}
    OUTPUT_VARIABLE text
    ERROR_VARIABLE warnings
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR text STREQUAL "")
    message(FATAL_ERROR "groff could not render ${PAGE} (status ${status}):\n${warnings}")
endif()
# groff leaves out what the device cannot show, with a warning (above); this is the proof.
string(REGEX MATCH "[^\t\n -~]" not_ascii "${text}")
if(NOT not_ascii STREQUAL "")
    message(FATAL_ERROR "${PAGE} rendered with a byte that is not printable ASCII")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
