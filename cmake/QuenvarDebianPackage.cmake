# The Debian packages, made by `cpack -G DEB` in a build folder; scripts/package
# makes them from a build with Debian's paths and build flags. One package per
# install component, split the way Debian ships a program with a library:
#   window -> quenvar         the lookup window (Qt)
#   cli    -> quenvar-cli     the command line, without Qt
#   dev    -> libquenvar-dev  headers, static libraries, CMake package, pkg-config file
# An install rule without one of these components would be in no package.
set(QUENVAR_PACKAGE_COMPONENTS cli dev)
if(QUENVAR_BUILD_APP)
  list(PREPEND QUENVAR_PACKAGE_COMPONENTS window)
endif()
set(QUENVAR_PACKAGE_window quenvar)
set(QUENVAR_PACKAGE_cli quenvar-cli)
set(QUENVAR_PACKAGE_dev libquenvar-dev)

# Debian keeps each package's copyright and changelog in /usr/share/doc/PACKAGE.
foreach(component IN LISTS QUENVAR_PACKAGE_COMPONENTS)
  set(docDir ${CMAKE_INSTALL_DATADIR}/doc/${QUENVAR_PACKAGE_${component}})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${docDir} COMPONENT ${component})
  quenvar_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${docDir} ${component})
endforeach()

set(QUENVAR_PACKAGE_MAINTAINER "The Quenvar developers <quenvar@example.org>"
  CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME quenvar)
set(CPACK_PACKAGE_VENDOR "The Quenvar developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUENVAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE quenvar)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUENVAR_PACKAGE_COMPONENTS})
foreach(component IN LISTS QUENVAR_PACKAGE_COMPONENTS)
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${QUENVAR_PACKAGE_${component}})
  # quenvar_<version>_<arch>.deb and so on.
  set(CPACK_DEBIAN_${COMPONENT}_FILE_NAME DEB-DEFAULT)
endforeach()
# Depends: from the libraries that the programs link (dpkg-shlibdeps), so
# quenvar-cli depends on no Qt library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# ... and then as Debian strips them, static libraries included.
set(CPACK_QUENVAR_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QuenvarDebianStrip.cmake)

# Each description: the synopsis line, then the long text.
set(QUENVAR_ABOUT
  "Quenvar builds a DNS query itself, sends it over UDP to the server you name
(and again over TCP when the answer is truncated), checks the reply strictly
and lists its records. No resolver library and no cache sit in between, so
what you see is what that server said.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION net)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "ask one DNS server for the addresses of a name, in a window
${QUENVAR_ABOUT}

This package holds quenvar, a small lookup window (Qt 6): type a server and a
host name, and it lists the name's addresses.")
# Without a display, the window points to the command line.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS quenvar-cli)

set(CPACK_DEBIAN_CLI_PACKAGE_SECTION net)
# quenvar-cli opens libidn2 at run time, for names in Unicode only, so
# dpkg-shlibdeps cannot see it: it is named here, beside what it finds (which
# takes in GnuTLS, nghttp2 and ngtcp2 from its module quenvar-crypto.so). dns-root-data
# holds the root hints (/usr/share/dns/root.hints) that a walk from the root
# starts at unless the user names other hints.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libidn2-0, dns-root-data")
set(CPACK_DEBIAN_CLI_DESCRIPTION "ask one DNS server directly for the records of a name
${QUENVAR_ABOUT}

This package holds quenvar-cli, the command line, whose options follow dig's:
any query type, zone transfers, dig's layout, the answers' data alone or
JSON, several servers compared, internationalized names, batches, and
completions for bash and zsh. It needs no graphical libraries.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "DNS resolver library that asks one server directly (C++20)
${QUENVAR_ABOUT}

This package holds the resolver as a C++20 library for other programs, with
the presentation of records that quenvar-cli writes: the static libraries,
the headers under /usr/include/quenvar, the CMake package Quenvar (target
Quenvar::quenvar) and the pkg-config file quenvar.pc.")
# The JSON members of records are nlohmann::json values. TLS, HTTP/2 and HMAC
# come at run time from the module quenvar-crypto.so, which quenvar-cli ships,
# built from the same sources as these libraries: the same version exactly.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "nlohmann-json3-dev (>= 3), quenvar-cli (= ${PROJECT_VERSION})")

# Install with DESTDIR, so that the install step sees the real prefix (/usr):
# the pkg-config file is written with it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_GENERATOR DEB)
# A project that includes Quenvar makes packages of its own.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
