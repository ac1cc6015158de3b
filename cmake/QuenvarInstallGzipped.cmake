# quenvar_install_gzipped(SOURCE DESTINATION COMPONENT): compresses SOURCE at
# build time and installs it as NAME.gz into DESTINATION, as part of the
# install COMPONENT (one Debian package each), the way Debian ships manual
# pages and changelogs. gzip -n leaves out name and time, so builds are
# reproducible and every package carries the same bytes of a shared file.
find_program(QUENVAR_GZIP gzip REQUIRED)

function(quenvar_install_gzipped source destination component)
  if(NOT QUENVAR_INSTALL)
    return()
  endif()
  get_filename_component(name ${source} NAME)
  set(compressed ${PROJECT_BINARY_DIR}/gzipped/${name}.gz)
  # A file that several packages ship is compressed once.
  if(NOT TARGET gzip_${name})
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gzipped
      COMMAND ${QUENVAR_GZIP} -9 -n -c ${source} > ${compressed}
      DEPENDS ${source}
      COMMENT "Compressing ${name}")
    add_custom_target(gzip_${name} ALL DEPENDS ${compressed})
  endif()
  install(FILES ${compressed} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# quenvar_man_page(PAGE COMPONENT): docs/man/PAGE into the manual section its
# suffix names.
function(quenvar_man_page page component)
  string(REGEX MATCH "[1-9]$" section ${page})
  if(NOT section)
    message(FATAL_ERROR "quenvar_man_page(${page}): the name must end in the section number")
  endif()
  quenvar_install_gzipped(${PROJECT_SOURCE_DIR}/docs/man/${page} ${CMAKE_INSTALL_MANDIR}/man${section} ${component})
endfunction()
