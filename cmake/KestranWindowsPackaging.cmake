# CPack for the Windows build: one ZIP archive whose top folder holds what a Windows user
# needs: kestran.exe, kestran-parallel.exe and make_catalogue.exe (static, no DLL beside
# them), README.txt (written for the ZIP: packaging/windows/README.txt.in), the reference of
# each converter as text (kestran.txt, kestran-parallel.txt: the manual pages, where the
# programs' --help points), LICENSE.txt, CHANGELOG.md and CONTRIBUTING.md, docs/ the guides,
# so that every link of the guides leads to a file in the ZIP, and examples/ the sample
# catalogue with its RV file, which README.txt converts. docs/windows.md lists it all. Every
# text file is written for Windows: CR LF line ends, and plain ASCII or UTF-8 with a byte
# order mark (cmake/WindowsText.cmake); the sample's two files are binary, as they are.
#   cpack --config <build>/CPackConfig.cmake -B <dir>   ->  <dir>/kestran-<version>-win64.zip
install(TARGETS kestran kestran-parallel make_catalogue RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/sample/catalogue.stbk ${PROJECT_SOURCE_DIR}/sample/TESKAR_RV.data
        DESTINATION examples)

# The references: the manual pages, rendered on the build machine by groff (Debian's
# groff-base) with their Windows text, plain ASCII with CR LF line ends.
find_program(KESTRAN_GROFF groff)
if(NOT KESTRAN_GROFF)
    message(FATAL_ERROR "groff was not found, and the ZIP's kestran.txt needs it: install "
                        "groff-base (tools/install-build-deps windows does)")
endif()
include(${PROJECT_SOURCE_DIR}/docs/CodeTables.cmake)
kestran_manual_page_tables()
set(kestran_zip_texts "")
foreach(page IN ITEMS kestran kestran-parallel)
    configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1.in ${CMAKE_BINARY_DIR}/docs/${page}.1
                   @ONLY)
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/${page}.txt
        COMMAND ${CMAKE_COMMAND} -DGROFF=${KESTRAN_GROFF} -DPAGE=${CMAKE_BINARY_DIR}/docs/${page}.1
                -DTEXT=${CMAKE_BINARY_DIR}/${page}.txt
                -P ${PROJECT_SOURCE_DIR}/docs/render-man-page.cmake
        DEPENDS ${CMAKE_BINARY_DIR}/docs/${page}.1 ${PROJECT_SOURCE_DIR}/docs/render-man-page.cmake
        COMMENT "Rendering the manual page ${page}(1) as ${page}.txt")
    list(APPEND kestran_zip_texts ${CMAKE_BINARY_DIR}/${page}.txt)
    install(FILES ${CMAKE_BINARY_DIR}/${page}.txt DESTINATION .)
endforeach()

# The other text files, each as SOURCE -> place in the ZIP, written for Windows.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
               ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY)
set(kestran_zip_sources ${CMAKE_BINARY_DIR}/packaging/README.txt README.txt
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md CHANGELOG.md
    ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md CONTRIBUTING.md)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    list(APPEND kestran_zip_sources ${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
endif()
file(GLOB kestran_guides CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
foreach(guide IN LISTS kestran_guides)
    get_filename_component(name ${guide} NAME)
    list(APPEND kestran_zip_sources ${guide} docs/${name})
endforeach()
while(kestran_zip_sources)
    list(POP_FRONT kestran_zip_sources source place)
    set(written ${CMAKE_BINARY_DIR}/zip/${place})
    get_filename_component(folder ${place} DIRECTORY)
    add_custom_command(
        OUTPUT ${written}
        COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${written}
                -P ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
        DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
        COMMENT "Writing ${place} for Windows")
    list(APPEND kestran_zip_texts ${written})
    install(FILES ${written} DESTINATION ./${folder})
endwhile()
add_custom_target(kestran_zip_texts ALL DEPENDS ${kestran_zip_texts})
# cpack installs what is built and builds nothing: `--target programs` builds all the ZIP
# holds, so that the ZIP can be made without the tests.
add_dependencies(programs kestran_zip_texts)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
