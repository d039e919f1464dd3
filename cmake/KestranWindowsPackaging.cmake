# CPack for the Windows build: one ZIP archive whose top folder holds kestran.exe (static,
# no DLL beside it), README.md, kestran.txt (the manual page as text) and LICENSE when the
# project has one.
#   cpack --config <build>/CPackConfig.cmake -B <dir>   ->  <dir>/kestran-<version>-win64.zip
install(TARGETS kestran RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES LICENSE DESTINATION .)
endif()

# The manual page, the one reference of the command, rendered as kestran.txt for the ZIP:
# Windows has no man. The page is filled in and rendered at build time with groff.
find_program(KESTRAN_GROFF groff)
if(NOT KESTRAN_GROFF)
    if(KESTRAN_REQUIRE_TESTS)
        message(FATAL_ERROR "groff was not found, and kestran.txt in the ZIP needs it: install it "
                            "(tools/install-build-deps windows does)")
    endif()
    message(STATUS "Left out kestran.txt from the ZIP: groff was not found")
else()
    configure_file(${PROJECT_SOURCE_DIR}/docs/kestran.1.in ${CMAKE_BINARY_DIR}/docs/kestran.1 @ONLY)
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/kestran.txt
        COMMAND ${CMAKE_COMMAND} -DGROFF=${KESTRAN_GROFF} -DPAGE=${CMAKE_BINARY_DIR}/docs/kestran.1
                -DOUTPUT=${CMAKE_BINARY_DIR}/kestran.txt
                -P ${PROJECT_SOURCE_DIR}/cmake/render-man-page.cmake
        DEPENDS ${CMAKE_BINARY_DIR}/docs/kestran.1 ${PROJECT_SOURCE_DIR}/cmake/render-man-page.cmake
        COMMENT "Rendering the manual page as kestran.txt")
    add_custom_target(kestran_txt ALL DEPENDS ${CMAKE_BINARY_DIR}/kestran.txt)
    install(FILES ${CMAKE_BINARY_DIR}/kestran.txt DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
include(CPack)

