# Installing the engine, included by the top CMakeLists.txt after the program's target.
#
# "cmake --install build --prefix /usr/local" installs the program (bin/quorvane), its manual
# page (share/man/man6/quorvane.6) and the documents (share/doc/quorvane/: the README and the
# pages and pictures of docs/ it links to), in the usual layout of GNUInstallDirs.
#
# "cpack -G DEB" in the build directory (or "cpack -G DEB --config build/CPackConfig.cmake")
# makes a Debian package of the same files under /usr, with the program in /usr/games as Debian
# keeps games and the manual page compressed (cmake/deb_layout.cmake). The package declares the
# packages of the shared libraries that the program links, as dpkg-shlibdeps finds them, so a
# library linked later adds itself; QUORVANE_DEB_DEPENDS adds others (a package of data files,
# say). The package lands in the build directory.
include(GNUInstallDirs)

install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/quorvane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg")

set(QUORVANE_DEB_DEPENDS "" CACHE STRING
    "Debian packages that the package needs besides those of the linked libraries, comma separated")

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Ovelmar)
set(CPACK_PACKAGE_CONTACT Ovelmar)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UCI chess engine with a best-first B* search")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_layout.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A chess engine for the UCI protocol, for chess GUIs, tournament managers and engine-testing \
frameworks. Its search grows a best-first B* tree whose leaves get their bounds from small \
node-limited alpha-beta probes. A developer tool set behind the UCI command debug counts moves \
(perft), runs EPD test suites, turns PGN games into EPD and dumps the search tree.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QUORVANE_DEB_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "polyglot, xboard | scid, gaviotatb")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
include(CPack)
