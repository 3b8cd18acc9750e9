# The .deb of the kit (`cpack --preset release`): what `cmake --install` puts into the prefix, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rtw-modding-kit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Rome: Total War modding kit: Lantrix mod switcher, Brennor building editor, Ostrel unit editor")
set(CPACK_PACKAGE_DESCRIPTION
    "Lantrix packs a mod into one package file and installs it into the game folder with a backup of every game file it replaces; Brennor edits the building data and building descriptions files; Ostrel edits the unit data file. Each comes with a command-line companion.")
set(CPACK_PACKAGE_CONTACT "Rome: Total War modding kit maintainers")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The Qt and C++ libraries the programs link are found by dpkg-shlibdeps (Debian package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Ostrel's window is in Simplified Chinese (its fonts, and Qt's own texts in Chinese); Lantrix starts the Windows
# game through wine.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
