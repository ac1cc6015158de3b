# cmake -DSOURCE_DIR=... -DPARENT_DIR=... -DBUILD_DIR=... [-DCONFIGURE_ARGS=...] -P PartOfAnotherProject.cmake
#
# Configures the parent project in PARENT_DIR (which adds Quenvar from
# SOURCE_DIR with add_subdirectory) where Qt cannot be found, and fails when
# the configure does, or when Quenvar brought install rules or CPack into it:
# a parent that does not ask for them installs and packages nothing of ours.

execute_process(
  COMMAND ${CMAKE_COMMAND} --fresh -S ${PARENT_DIR} -B ${BUILD_DIR} ${CONFIGURE_ARGS}
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DQUENVAR_SOURCE_DIR=${SOURCE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the parent project does not configure without Qt (status ${status})")
endif()

# Each install() rule is a file(INSTALL ...) or the rule's code in the
# cmake_install.cmake of its folder.
file(GLOB_RECURSE scripts ${BUILD_DIR}/quenvar/cmake_install.cmake)
foreach(script IN LISTS scripts)
  file(STRINGS ${script} rules REGEX "file\\(INSTALL|configure_file|QUENVAR_PC")
  if(rules)
    list(GET rules 0 first)
    message(FATAL_ERROR "Quenvar installs from the parent project: ${script}: ${first}")
  endif()
endforeach()
if(NOT scripts)
  message(FATAL_ERROR "no cmake_install.cmake under ${BUILD_DIR}/quenvar: not a build of the parent")
endif()
if(EXISTS ${BUILD_DIR}/CPackConfig.cmake)
  message(FATAL_ERROR "Quenvar brought its packages into the parent project (${BUILD_DIR}/CPackConfig.cmake)")
endif()
message(STATUS "Quenvar as a part: configured without Qt, no install rules, no packages")
