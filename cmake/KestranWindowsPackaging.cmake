# CPack for the Windows build: one ZIP archive whose top folder holds kestran.exe and
# kestran-parallel.exe (static, no DLL beside them), README.md, kestran.txt (the manual page
# as ASCII text, where `kestran.exe --help` points), LICENSE, CHANGELOG.md and
# CONTRIBUTING.md, and docs/ the guides, so that every link of README.md and of the guides
# leads to a file in the ZIP.
#   cpack --config <build>/CPackConfig.cmake -B <dir>   ->  <dir>/kestran-<version>-win64.zip
install(TARGETS kestran kestran-parallel RUNTIME DESTINATION .)
install(FILES README.md CHANGELOG.md CONTRIBUTING.md DESTINATION .)
file(GLOB kestran_guides CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${kestran_guides} DESTINATION docs)

# kestran.txt: the manual page, rendered on the build machine by groff (Debian's groff-base).
find_program(KESTRAN_GROFF groff)
if(NOT KESTRAN_GROFF)
    message(FATAL_ERROR "groff was not found, and the ZIP's kestran.txt needs it: install "
                        "groff-base (tools/install-build-deps windows does)")
endif()
include(${PROJECT_SOURCE_DIR}/docs/CodeTables.cmake)
kestran_manual_page_tables()
configure_file(${PROJECT_SOURCE_DIR}/docs/kestran.1.in ${CMAKE_BINARY_DIR}/docs/kestran.1 @ONLY)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/kestran.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${KESTRAN_GROFF} -DPAGE=${CMAKE_BINARY_DIR}/docs/kestran.1
            -DTEXT=${CMAKE_BINARY_DIR}/kestran.txt
            -P ${PROJECT_SOURCE_DIR}/docs/render-man-page.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/docs/kestran.1 ${PROJECT_SOURCE_DIR}/docs/render-man-page.cmake
    COMMENT "Rendering the manual page as kestran.txt")
add_custom_target(kestran_reference_text ALL DEPENDS ${CMAKE_BINARY_DIR}/kestran.txt)
install(FILES ${CMAKE_BINARY_DIR}/kestran.txt DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES LICENSE DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
include(CPack)

