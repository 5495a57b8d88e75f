# The Debian package of both programs: `cpack -G DEB` (or plain `cpack`) in the
# build folder, after the build, makes quorvane_VERSION_ARCH.deb there from
# what `cmake --install` installs, under /usr.
#
# dpkg-shlibdeps works out the shared libraries' packages from the programs.
# What it cannot see is added here: Qt loads its platform plugin (xcb,
# wayland) at run time, so without qt6-qpa-plugins the desktop program does not
# start; the dialogs are laid out for Helvetica's metrics (Nimbus Sans, else
# Liberation Sans: dialogs/dialog_template.cpp), and with a wider face such as
# DejaVu Sans, all a bare system has, their labels are clipped. Qt's own
# French texts, xdg-open (the manual, the backup folder) and genisoimage
# (quorvane-cli's --output images) are wanted but not needed.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quorvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "The Quorvane developers <bugs@quorvane.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane makes the menus of a DVD-Video folder (VIDEO_TS) smaller.
Animated DVD menus are short video clips that loop behind the buttons; on a
backup or a re-authored disc they can take tens or hundreds of megabytes.
Quorvane rewrites each menu VOB so that every menu cell shows one still
I-frame, keeping the navigation, the button overlay and, on request, the
audio, then patches the menu tables of the IFO and BUP files so that the
menus still play and navigate in real players. Title VOBs (the films) are
never touched.

The original menu files are kept in a backup folder inside VIDEO_TS, from
which Restore puts them back.

This package holds the desktop program (quorvane, Qt 6 Widgets, with a
preview for choosing each menu's still), the command-line program
(quorvane-cli), their manual pages and the user manual (PDF).")

set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The package carries the programs without their debugging information.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "quorvane")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-urw-base35 | fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils, genisoimage")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian's manual pages are compressed (deb_finish.cmake, on the staged files).
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_finish.cmake")

include(CPack)
