# What `cmake --install` puts under the prefix and what `cmake --build BUILD --target package`
# makes of it: the Debian package twap_<version>_amd64.deb (CPack). Best made from a Release build.
#
#   bin/                      twap, twap-run, twap-sim
#   share/twap/demo/          the demo working directory (twap-run init DIR copies it)
#   share/applications/       twap.desktop
#   share/icons/hicolor/      the icon: scalable SVG and the PNG sizes of scripts/make_icons.sh
#   share/man/man1/           twap(1), twap-run(1), twap-sim(1)
#   share/doc/twap/           copyright, changelog, the documents the day report links to
#
# The programs find share/twap relative to their own directory (platform/install_paths.h).

set(TWAP_PROGRAMS twap-run twap-sim)
if(TARGET twap)
  list(APPEND TWAP_PROGRAMS twap)
endif()
install(TARGETS ${TWAP_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/twap/demo
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${CMAKE_SOURCE_DIR}/resources/twap.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/twap.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Manual pages and the changelog: the version filled in, compressed as Debian wants them.
set(TWAP_VERSION ${PROJECT_VERSION})
set(_packaged_docs)
foreach(page twap twap-run twap-sim)
  configure_file(${CMAKE_SOURCE_DIR}/resources/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  list(APPEND _packaged_docs ${CMAKE_BINARY_DIR}/man/${page}.1)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/resources/debian/changelog ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
list(APPEND _packaged_docs ${CMAKE_BINARY_DIR}/doc/changelog)
set(_gzipped)
foreach(f ${_packaged_docs})
  add_custom_command(OUTPUT ${f}.gz COMMAND gzip -9nkf ${f} DEPENDS ${f} VERBATIM)
  list(APPEND _gzipped ${f}.gz)
endforeach()
add_custom_target(twap_packaged_docs ALL DEPENDS ${_gzipped})
foreach(page twap twap-run twap-sim)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_SOURCE_DIR}/resources/debian/copyright
              ${CMAKE_SOURCE_DIR}/docs/execution-figures.md ${CMAKE_SOURCE_DIR}/docs/cli.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twap)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "TWAP execution client developers <twap-client@users.noreply.github.com>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "time-weighted (TWAP) order execution client for securities accounts
Runs time-weighted (TWAP) execution strategies on Shanghai, Shenzhen, Beijing
and Shenzhen-Hong Kong connect securities, with a manual order ticket, account
views, a take-profit monitor, exports and fund transfer, in Chinese and
English. twap is the windowed program, twap-run runs strategies without
windows and writes the day's execution report, twap-sim serves the simulated
broker over FIX. A demo working directory with a simulated broker is
included: twap-run init DIR makes one.")
# The libraries the programs link (Qt, QuickFIX, the C++ runtime) are found by dpkg-shlibdeps;
# Qt's platform plugins are loaded at run time, the Chinese font and Qt's own translations are
# wanted for the window's texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
