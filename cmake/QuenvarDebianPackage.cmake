# The Debian package, made by `cpack -G DEB` in a build folder; scripts/package
# makes one from a build with Debian's paths and build flags.

# Debian keeps a package's copyright and changelog in /usr/share/doc/PACKAGE.
set(QUENVAR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quenvar)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${QUENVAR_DOC_DIR})
quenvar_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${QUENVAR_DOC_DIR})

set(QUENVAR_PACKAGE_MAINTAINER "The Quenvar developers <quenvar@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME quenvar)
set(CPACK_PACKAGE_VENDOR "The Quenvar developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ask one DNS server directly for the records of a name")
set(CPACK_PACKAGE_DESCRIPTION
  "Quenvar builds a DNS query itself, sends it over UDP to the server you name
(and again over TCP when the answer is truncated), checks the reply strictly
and lists its records: in a small lookup window (quenvar) or in the terminal
(quenvar-cli, whose options follow dig's). No resolver library and no cache
sit in between, so what you see is what that server said.

The resolver is also a C++20 library for other programs: static libraries,
headers under /usr/include/quenvar, a CMake package (Quenvar::quenvar) and a
pkg-config file (quenvar).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUENVAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: from the libraries that the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Install with DESTDIR, so that the install step sees the real prefix (/usr):
# the pkg-config file is written with it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_GENERATOR DEB)
# A project that includes Quenvar makes packages of its own.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
