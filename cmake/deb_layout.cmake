# Run by CPack on the staged files of a package before it packs them (CPACK_PRE_BUILD_SCRIPTS,
# see cmake/install.cmake). A Debian package keeps a game's program in /usr/games, not in
# /usr/bin, and its manual pages compressed.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
  file(MAKE_DIRECTORY ${root}/games)
  file(RENAME ${root}/bin/quorvane ${root}/games/quorvane)
  file(REMOVE_RECURSE ${root}/bin)
  execute_process(COMMAND gzip -9n ${root}/share/man/man6/quorvane.6 RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress the manual page ${root}/share/man/man6/quorvane.6")
  endif()
endif()
