# Install rules and the Debian packages (CPack) of one build:
#   torvela         the program, desktop entry, icons, AppStream metainfo, man
#                   page, and example systemd user units for `torvela sync`
#   torvela-server  the server program, its systemd unit, system user
#                   (sysusers.d and maintainer scripts), settings file
# scripts/package runs CPack on this build and checks the results.

set(PKG ${CMAKE_SOURCE_DIR}/packaging)
set(PKG_OUT ${CMAKE_BINARY_DIR}/packaging)
set(TORVELA_APP_ID org.torvela.Torvela)
set(TORVELA_DEB_RELEASE 1)
set(TORVELA_DEB_VERSION ${PROJECT_VERSION}-${TORVELA_DEB_RELEASE})

find_program(GZIP_EXECUTABLE gzip REQUIRED)

# Man pages and Debian changelogs compressed as Debian wants them (-n: no
# name or time stamp, so the same sources give the same bytes).
set(pkg_generated)
foreach(page client/torvela.1 server/torvela-server.1)
  get_filename_component(name ${page} NAME)
  configure_file(${PKG}/${page} ${PKG_OUT}/${name} @ONLY)
  list(APPEND pkg_generated ${PKG_OUT}/${name}.gz)
endforeach()
configure_file(${PKG}/changelog.in ${PKG_OUT}/changelog.Debian @ONLY)
configure_file(${PKG}/client/${TORVELA_APP_ID}.metainfo.xml ${PKG_OUT}/${TORVELA_APP_ID}.metainfo.xml @ONLY)
list(APPEND pkg_generated ${PKG_OUT}/changelog.Debian.gz)
foreach(out ${pkg_generated})
  string(REGEX REPLACE "\\.gz$" "" in ${out})
  add_custom_command(OUTPUT ${out}
    COMMAND ${GZIP_EXECUTABLE} -9nkf ${in}
    DEPENDS ${in}
    VERBATIM)
endforeach()
add_custom_target(torvela_package_files ALL DEPENDS ${pkg_generated})

# ---- torvela --------------------------------------------------------------
install(TARGETS torvela RUNTIME DESTINATION bin COMPONENT client)
install(FILES ${PKG}/client/${TORVELA_APP_ID}.desktop DESTINATION share/applications COMPONENT client)
install(FILES ${PKG_OUT}/${TORVELA_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT client)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${PKG}/icons/torvela-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps
    RENAME ${TORVELA_APP_ID}.png COMPONENT client)
endforeach()
install(FILES ${PKG_OUT}/torvela.1.gz DESTINATION share/man/man1 COMPONENT client)
install(FILES ${PKG}/copyright ${PKG_OUT}/changelog.Debian.gz DESTINATION share/doc/torvela COMPONENT client)
install(FILES ${PKG}/client/torvela-sync.service ${PKG}/client/torvela-sync.timer
  DESTINATION share/doc/torvela/examples COMPONENT client)

# ---- torvela-server -------------------------------------------------------
install(PROGRAMS ${TORVELA_SERVER_BIN} DESTINATION bin COMPONENT server)
# CPACK_STRIP_FILES strips CMake's own targets only; the Go program is
# stripped here (its symbols serve no one who installs the package).
find_program(STRIP_EXECUTABLE NAMES strip REQUIRED)
install(CODE "execute_process(COMMAND ${STRIP_EXECUTABLE} --strip-unneeded
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/torvela-server\" COMMAND_ERROR_IS_FATAL ANY)" COMPONENT server)
install(FILES ${PKG}/server/torvela-server.service DESTINATION /lib/systemd/system COMPONENT server)
install(FILES ${PKG}/server/torvela-server.sysusers DESTINATION lib/sysusers.d
  RENAME torvela-server.conf COMPONENT server)
install(FILES ${PKG}/server/torvela-server.default DESTINATION /etc/default
  RENAME torvela-server COMPONENT server)
install(FILES ${PKG_OUT}/torvela-server.1.gz DESTINATION share/man/man1 COMPONENT server)
install(FILES ${PKG}/copyright ${PKG_OUT}/changelog.Debian.gz ${CMAKE_SOURCE_DIR}/docs/operations.md
  DESTINATION share/doc/torvela-server COMPONENT server)

# ---- CPack ----------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_PACKAGE_NAME torvela)
set(CPACK_PACKAGE_VENDOR "TORVELA")
set(CPACK_PACKAGE_CONTACT "TORVELA developers <packages@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 2)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TORVELA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE torvela)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# gzip: a few seconds where xz takes most of a minute on the server's program.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME torvela)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION science)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SHLIBDEPS ON)
# Loaded as plug-ins, so not found by the library scan: the display and the
# SQLite driver.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "gnome-keyring")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "surveillance of quarantine plant pests
TORVELA records field samples (position, region, host plant, target pests,
geotagged photos) and laboratory results of quarantine plant pest
surveillance, follows the programme on a dashboard, a map and a monitoring
table, and exports XLSX and PDF reports. It keeps an offline copy of the
data and synchronises it with a TORVELA server; `torvela sync` does so
without a window (example systemd user units are included).")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME torvela-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  "${PKG}/server/postinst;${PKG}/server/prerm;${PKG}/server/postrm;${PKG}/server/conffiles")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "server of the TORVELA plant pest surveillance
The TORVELA server (PocketBase with the TORVELA schema, access rules and
views) as a systemd service: a torvela system user, data in
/var/lib/torvela, listening on 127.0.0.1:8090 behind a reverse proxy, with
daily backups on by default and a one-command restore.")

include(CPack)
