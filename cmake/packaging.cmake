# SPDX-License-Identifier: GPL-2.0-or-later
# Install rules and the Debian package (`make install`, `make package`).

include(GNUInstallDirs)

# Placeholder until the project has a mailing list of its own; the manual
# pages and the package name it, and the README repeats it.
set(ROMUX_BUG_ADDRESS "romux-devel@lists.romux.org")
set(ROMUX_MAINTAINER "ROMUX developers <${ROMUX_BUG_ADDRESS}>")
set(ROMUX_RELEASE_DATE "2026-12-30")
# The packaging's own revision of this release; packaging/deb/changelog.in's newest
# entry carries the same version.
set(ROMUX_DEBIAN_RELEASE 1)

find_program(ROMUX_GZIP gzip REQUIRED)
set(ROMUX_GENERATED_DOC ${CMAKE_BINARY_DIR}/doc)

# A file of doc/ or packaging/ with the facts above filled in, then gzip'd
# without name or time stamp, so that two builds give the same bytes.
function(romux_gzipped_file source name out_var)
  configure_file(${source} ${ROMUX_GENERATED_DOC}/${name} @ONLY)
  add_custom_command(OUTPUT ${ROMUX_GENERATED_DOC}/${name}.gz
    COMMAND ${ROMUX_GZIP} -9nkf ${ROMUX_GENERATED_DOC}/${name}
    DEPENDS ${ROMUX_GENERATED_DOC}/${name}
    VERBATIM)
  set(${out_var} ${ROMUX_GENERATED_DOC}/${name}.gz PARENT_SCOPE)
endfunction()

romux_gzipped_file(doc/romux.1.in romux.1 ROMUX_MAN_ROMUX)
romux_gzipped_file(doc/romuxpp.1.in romuxpp.1 ROMUX_MAN_ROMUXPP)
romux_gzipped_file(packaging/deb/changelog.in changelog.Debian ROMUX_DEBIAN_CHANGELOG)
add_custom_target(romux_doc ALL DEPENDS ${ROMUX_MAN_ROMUX} ${ROMUX_MAN_ROMUXPP} ${ROMUX_DEBIAN_CHANGELOG})
# The install rules take the pages with the programs, so a build of the
# programs alone (make install, make package) makes them too.
add_dependencies(romux romux_doc)
add_dependencies(romuxpp romux_doc)

# Folders as Debian wants them whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# romux is installed byte for byte as built: install(TARGETS) may rewrite or
# strip the file, which would break its self-check. romuxpp has no
# self-check, so it may be stripped (`cmake --install --strip`, the package).
install(PROGRAMS $<TARGET_FILE:romux> DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS romuxpp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ROMUX_MAN_ROMUX} ${ROMUX_MAN_ROMUXPP} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/romux.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME romux)
install(FILES doc/romux.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME romuxpp)
install(FILES packaging/deb/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Only the Debian package has these.
install(FILES ${ROMUX_DEBIAN_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/deb/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME romux COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME romux)
set(CPACK_PACKAGE_CONTACT "${ROMUX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "printer-port EPROM emulator control program")
# Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack
# escapes for XML (an apostrophe would come out as &apos;).
file(READ packaging/deb/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/deb/description)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ROMUX_DEBIAN_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What loads the completion the package installs; without it the file lies unread.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_STRIP_FILES ON)
include(CPack)
