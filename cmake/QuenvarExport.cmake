# What a program that builds on the installed library finds: the target
# Quenvar::quenvar (the three libraries, their headers, C++20), the CMake package
# Quenvar with its version file, and the pkg-config file quenvar.pc, all in the
# install component "dev". Included after the libraries are defined; their
# install rules come from quenvar_library().
include(CMakePackageConfigHelpers)

# The pkg-config file and the package both place these folders under the prefix.
foreach(dir CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the install prefix, not ${${dir}}")
  endif()
endforeach()

add_library(quenvar_library INTERFACE)
target_link_libraries(quenvar_library INTERFACE quenvar_presentation quenvar_protocols quenvar_platform)
set_target_properties(quenvar_library PROPERTIES EXPORT_NAME quenvar)
add_library(Quenvar::quenvar ALIAS quenvar_library)
if(NOT QUENVAR_INSTALL)
  return()
endif()
install(TARGETS quenvar_library EXPORT QuenvarTargets COMPONENT dev)

set(QUENVAR_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quenvar)
install(EXPORT QuenvarTargets NAMESPACE Quenvar:: DESTINATION ${QUENVAR_CMAKE_PACKAGE_DIR} COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuenvarConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuenvarConfig.cmake
  INSTALL_DESTINATION ${QUENVAR_CMAKE_PACKAGE_DIR})
# Before 1.0 a minor version may change the interface: 0.1 accepts 0.1.x only.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuenvarConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/QuenvarConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QuenvarConfigVersion.cmake
  DESTINATION ${QUENVAR_CMAKE_PACKAGE_DIR}
  COMPONENT dev)

# The pkg-config file names the prefix it is installed under, which is known
# only when installing (cmake --install --prefix, a package's /usr): it is
# written then, into a build folder of its own for each prefix (installs into
# different prefixes may run at once), and installed from there.
install(CODE "
  get_filename_component(QUENVAR_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  string(MD5 QUENVAR_PC_STAGE \"\${QUENVAR_PC_PREFIX}\")
  set(QUENVAR_PC_STAGE \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/\${QUENVAR_PC_STAGE}\")
  set(QUENVAR_PC_VERSION \"${PROJECT_VERSION}\")
  set(QUENVAR_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(QUENVAR_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/quenvar.pc.in\" \"\${QUENVAR_PC_STAGE}/quenvar.pc\" @ONLY)
  file(INSTALL \"\${QUENVAR_PC_STAGE}/quenvar.pc\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
" COMPONENT dev)
