# SPDX-License-Identifier: MIT
# Installation and packaging: `cmake --install build [--prefix DIR]` and `cpack -G DEB` in the
# build folder.
#
# The layout under the prefix is Debian's for games, as Debian's own engines have it: the
# programs in games/ (/usr/games for the package, /usr/local/games for the default prefix, both
# on Debian's default PATH; -DORZA_INSTALL_BINDIR=bin puts them in bin/ instead), the book and
# its licence notice in share/games/orza, the manual pages in section 6, and XBoard's
# engine-list entry in share/games/plugins/xboard (XBoard reads it from /usr/share and
# /usr/local/share). Started anywhere without a book of its own, the engine reads the book in
# share/games/orza beside the folder that holds it; XBoard's entry starts it in that folder all
# the same.
include(GNUInstallDirs)

set(ORZA_INSTALL_BINDIR games CACHE STRING
    "Where the programs are installed, one folder below the prefix (games: Debian's layout for games)")
set(ORZA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/games/orza)
set(ORZA_INSTALL_XBOARD_PLUGINDIR ${CMAKE_INSTALL_DATADIR}/games/plugins/xboard)

install(TARGETS orza orza-perft RUNTIME DESTINATION ${ORZA_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/book.txt ${PROJECT_SOURCE_DIR}/BOOK-LICENSE.md
        DESTINATION ${ORZA_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME orza)

# Manual pages, the package's changelog and ORZA's (CHANGELOG.md), compressed as Debian installs
# them (plain without gzip).
find_program(ORZA_GZIP gzip)
set(orza_compressed)
foreach(source doc/orza.6 doc/orza-perft.6 packaging/changelog CHANGELOG.md)
  get_filename_component(name ${source} NAME)
  if(ORZA_GZIP)
    set(plain ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name})
    add_custom_command(OUTPUT ${plain}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${plain}
                       COMMAND ${ORZA_GZIP} -9nf ${plain}
                       DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
    set(orza_${name} ${plain}.gz)
  else()
    set(orza_${name} ${PROJECT_SOURCE_DIR}/${source})
  endif()
  list(APPEND orza_compressed ${orza_${name}})
endforeach()
add_custom_target(orza_compressed_docs ALL DEPENDS ${orza_compressed})
install(FILES ${orza_changelog} ${orza_CHANGELOG.md} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${orza_orza.6} ${orza_orza-perft.6} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# XBoard's engine-list entry: "cd FOLDER;COMMAND" on its second line gives XBoard the working
# folder (-fd) and the command (-fcp). Both are absolute, with the prefix of this installation,
# so the file is written when it is installed (the package's prefix is not the configured one).
install(CODE "
  set(ORZA_ENG_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${ORZA_INSTALL_DATADIR}\")
  set(ORZA_ENG_COMMAND \"\${CMAKE_INSTALL_PREFIX}/${ORZA_INSTALL_BINDIR}/orza\")
  string(MD5 orza_eng_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(orza_eng_dir \"${CMAKE_CURRENT_BINARY_DIR}/packaging/\${orza_eng_key}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/orza.eng.in\" \"\${orza_eng_dir}/orza.eng\" @ONLY)
  file(INSTALL \"\${orza_eng_dir}/orza.eng\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ORZA_INSTALL_XBOARD_PLUGINDIR}\")
")

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orza)
set(CPACK_PACKAGE_VERSION ${ORZA_VERSION})
set(CPACK_PACKAGE_CONTACT "ORZA developers <orza@example.org>" CACHE STRING
    "The package's maintainer field: name and e-mail address")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small chess engine for XBoard, UCI GUIs and the console")
# The extended description, as Debian wants it: lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "ORZA is a small chess engine. It plays at a text console, speaks the XBoard\n"
  "protocol and UCI to graphical front ends, and takes its first moves from a\n"
  "plain-text opening book. XBoard lists it among its engines.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xboard | polyglot")
find_program(ORZA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ORZA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
