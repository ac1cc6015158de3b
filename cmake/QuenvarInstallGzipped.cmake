# quenvar_install_gzipped(SOURCE DESTINATION): compresses SOURCE at build time
# and installs it as NAME.gz into DESTINATION, the way Debian ships manual pages
# and changelogs. gzip -n leaves out name and time, so builds are reproducible.
find_program(QUENVAR_GZIP gzip REQUIRED)

function(quenvar_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(compressed ${PROJECT_BINARY_DIR}/gzipped/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gzipped
    COMMAND ${QUENVAR_GZIP} -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  add_custom_target(gzip_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

# quenvar_man_page(PAGE): docs/man/PAGE into the manual section its suffix names.
function(quenvar_man_page page)
  string(REGEX MATCH "[1-9]$" section ${page})
  if(NOT section)
    message(FATAL_ERROR "quenvar_man_page(${page}): the name must end in the section number")
  endif()
  quenvar_install_gzipped(${PROJECT_SOURCE_DIR}/docs/man/${page} ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
