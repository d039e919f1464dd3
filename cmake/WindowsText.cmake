# Writes a text file as the Windows ZIP carries it: CR LF line ends, so that Notepad and the
# console show its lines, and a UTF-8 byte order mark where it is not plain ASCII, so that
# Windows' tools do not read it in the console's code page.
#   cmake -DIN=<file> -DOUT=<file> -P WindowsText.cmake
cmake_policy(VERSION 3.25)
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(text MATCHES "[^\t\r\n -~]")
    string(ASCII 239 187 191 bom)
    string(PREPEND text "${bom}")
endif()
file(WRITE "${OUT}" "${text}")
