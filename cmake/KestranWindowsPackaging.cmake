# CPack for the Windows build: one ZIP archive whose top folder holds kestran.exe (static,
# no DLL beside it), README.md and LICENSE when the project has one.
#   cpack --config <build>/CPackConfig.cmake -B <dir>   ->  <dir>/kestran-<version>-win64.zip
install(TARGETS kestran RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES LICENSE DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
