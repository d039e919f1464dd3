# CPack: a Debian package of what the install rules put in place (the programs, their
# manual pages, README and the guides, copyright and changelog), versioned from
# project(VERSION) in the top CMakeLists.txt. lintian finds no error and no warning in it
# (tests/package/run-package-test).
#   cpack --config <build>/CPackConfig.cmake -B <dir>      ->  <dir>/kestran_<version>_<arch>.deb

set(KESTRAN_PACKAGE_MAINTAINER "kestran developers <kestran@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestran)
set(CPACK_PACKAGE_VENDOR "kestran")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads a star catalogue file in the .stbk format (39-byte records) and writes\n\
it as CSV on standard output, with radial velocity, effective temperature,\n\
radius and luminosity taken from TESKAR_RV.data in the current working\n\
directory when that file is present.")
set(CPACK_PACKAGE_CONTACT "${KESTRAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The guide's recipe for many machines runs `kestran --part K/N` through GNU parallel; kestran
# itself needs none.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS parallel)
# The library dependencies come from the binary itself where dpkg-shlibdeps is at hand.
find_program(KESTRAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KESTRAN_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

# The package's changelog in Debian's format (the project's changes stay CHANGELOG.md);
# then, as Debian ships them, the manual pages and that changelog compressed (`cmake
# --install` leaves them as they are).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/compress-man-pages.cmake)

include(CPack)
