# The Debian package orvet-4410_<version>_amd64.deb, made by `bash scripts/package` with CPack
# from a build folder. The libraries the programs link are found by dpkg-shlibdeps; the Qt
# plugins they load at run time (the SQLite store's driver, the window system's platform) are
# named here, for no binary links them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvet-4410)
set(CPACK_PACKAGE_VENDOR "Зоремакс")
set(CPACK_PACKAGE_CONTACT "Зоремакс <support@zoremax.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvet-4410)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian installs no debugging information with a program.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zoremax.example/orvet-4410")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The store is a SQLite file opened through Qt's SQLite driver; the window needs the X11
# platform plugin, on a Wayland desktop too (through Xwayland) when Qt's Wayland plugin is
# missing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
# A store on a PostgreSQL server, Qt's own dialogs in Russian, the export's ODBC drivers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, libqt6sql6-odbc, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, libsqliteodbc, tdsodbc")
# The control file's description: a summary line, then the text (CPack indents its lines and
# writes an empty one as " .", as dpkg wants them).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "configurator of the ORVET-4410 data collection device (USPD)
Engineers who commission ORVET-4410 devices describe each USPD - its serial
interfaces, I/O modules and channels - in a store on their computer or on a
PostgreSQL server, compile it into the device's configuration image and upload
the image over a serial line or a dial-up modem. The channel list can be
exported into a dispatch database through ODBC. The window speaks Russian.

The package holds the configurator (in the desktop's menu), orvet-cli, which
does the same work from a terminal, and uspd-sim, a simulated USPD for trying
uploads without a device.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
