# `cpack -G DEB` in a build folder makes a Debian package of what `cmake --install` lays out,
# under /usr: stripped binaries, dependencies found by dpkg-shlibdeps (dpkg-dev) beside those
# the program loads at run time, and the documentation as Debian has it
# (cmake/DebianPackageFiles.cmake). scripts/package.sh makes it from a release build.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ardentis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ardentis developers")
set(CPACK_PACKAGE_CONTACT "The Ardentis developers <ardentis@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measures the post-transform vertex cache of a GPU")
# Continuation lines of the control file's description; a lone "." is an empty line.
set(CPACK_PACKAGE_DESCRIPTION
    "Ardentis times draw calls of triangle fans of growing size to find how many\n"
    "transformed vertices a graphics adapter keeps, and draws index streams built\n"
    "from cache simulations to tell a FIFO cache from an LRU cache. It counts the\n"
    "vertices the adapter really shades, which shows the batch reuse of current\n"
    "GPUs, and writes a report file, a JSON document and curves.\n"
    ".\n"
    "vcachesim runs the same cache models over index lists and mesh files.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ARDENTIS_SITE_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Mesa's EGL and OpenGL drivers for the
# OpenGL adapters, Qt's window-system plugins for the window, and the metric-compatible fonts
# the scene's text asks fontconfig for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl-mesa0, libgl1-mesa-dri, qt6-qpa-plugins, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianPackageFiles.cmake)
# Every CPACK_ variable reaches the pre-build script.
set(CPACK_ARDENTIS_DEBIAN_FILES ${PROJECT_SOURCE_DIR}/packaging/debian)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
