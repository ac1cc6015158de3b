# Run by CPack after it installed the packages' files and before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): strips them the way Debian's own packages are
# stripped (dh_strip). CPack's own stripping leaves the compiler's comment
# section in programs and does not touch static libraries at all; here
# programs lose .comment and .note, and static libraries their debugging
# information too, their symbols kept so that they still link.
if(NOT CPACK_QUENVAR_STRIP)
  message(FATAL_ERROR "no strip program: CPACK_QUENVAR_STRIP is empty")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 8 HEX)
  if(magic MATCHES "^7f454c46")  # an ELF program
    set(options --remove-section=.comment --remove-section=.note)
  elseif(magic STREQUAL "213c617263683e0a")  # "!<arch>\n", a static library
    set(options --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives)
  else()
    continue()
  endif()
  execute_process(COMMAND "${CPACK_QUENVAR_STRIP}" ${options} "${file}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "stripping ${file} failed: ${errors}")
  endif()
endforeach()
