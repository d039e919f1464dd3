# Run by CPack after the install into its staging directory, before the compression: writes
# the package's changelog in Debian's format, one entry for this version (the project's own
# changes are CHANGELOG.md beside it). Its date is the build's, or SOURCE_DATE_EPOCH's for a
# reproducible package.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/kestran")
if(NOT IS_DIRECTORY "${doc}")
    message(FATAL_ERROR "no ${doc} in the package")
endif()
file(WRITE "${doc}/changelog"
     "kestran (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * kestran ${CPACK_PACKAGE_VERSION}; its changes are in\n"
     "    /usr/share/doc/kestran/CHANGELOG.md.\n\n"
     " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
