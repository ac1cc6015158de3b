# quenvar_library(TARGET PUBLIC_HEADERS header...): makes TARGET one of the
# installed libraries. The headers listed are the ones a user of the library
# includes; they are installed as <quenvar/NAME> and include each other by bare
# quoted names, which resolve next to the including file, so a consumer needs
# only <prefix>/include on its include path. Headers not listed stay private.
function(quenvar_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_HEADERS" ${ARGN})
  if(NOT ARG_PUBLIC_HEADERS)
    message(FATAL_ERROR "quenvar_library(${target}): no PUBLIC_HEADERS")
  endif()

  # The project's own code includes the headers by bare name from the source folder.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>)
  # The headers use C++20; a consumer's compiler must be told so.
  target_compile_features(${target} PUBLIC cxx_std_20)
  # Position-independent, so that a consumer may link the archive into a shared library too.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Exported as Quenvar::platform, Quenvar::protocols.
  string(REGEX REPLACE "^quenvar_" "" exportName ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${exportName})

  # The install component "dev" is the Debian package libquenvar-dev.
  if(QUENVAR_INSTALL)
    install(TARGETS ${target}
      EXPORT QuenvarTargets
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
      INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(FILES ${ARG_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quenvar COMPONENT dev)
  endif()
endfunction()
