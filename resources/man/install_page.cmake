# Installs one manual page, filled in as it is installed: the page names the
# installed user manual, whose place only the install knows (cmake --install
# --prefix DIR, or cpack, which installs with the package's prefix, /usr).
# Set by the install rule: QUORVANE_MAN_TEMPLATE (the page's source), and
# QUORVANE_MANDIR and QUORVANE_DOCDIR (GNUInstallDirs' MANDIR and DOCDIR,
# relative to the prefix unless absolute). The page names @QUORVANE_DOCDIR@.
foreach(quorvane_dir_var QUORVANE_MANDIR QUORVANE_DOCDIR)
  if(NOT IS_ABSOLUTE "${${quorvane_dir_var}}")
    set(${quorvane_dir_var} "${CMAKE_INSTALL_PREFIX}/${${quorvane_dir_var}}")
  endif()
endforeach()

file(READ "${QUORVANE_MAN_TEMPLATE}" quorvane_page)
string(CONFIGURE "${quorvane_page}" quorvane_page @ONLY)

get_filename_component(quorvane_page_name "${QUORVANE_MAN_TEMPLATE}" NAME)
set(quorvane_page_file "${QUORVANE_MANDIR}/man1/${quorvane_page_name}")
message(STATUS "Installing: $ENV{DESTDIR}${quorvane_page_file}")
file(WRITE "$ENV{DESTDIR}${quorvane_page_file}" "${quorvane_page}")
file(CHMOD "$ENV{DESTDIR}${quorvane_page_file}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The install manifest lists the files without DESTDIR, as install() does.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${quorvane_page_file}")
