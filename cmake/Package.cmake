# The Debian package: `cpack -G DEB` in a build folder makes
# velmora_<version>_amd64.deb from the install rules (cmake/Install.cmake)
# under /usr.
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers <support@velmora.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make the picture of a video clearer")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora adjusts the picture of a video file: contrast, brightness, saturation,
gamma and red, green and blue gamma, and a light sharpening. It shows an
adjusted preview frame at any position and writes an adjusted copy of the
whole video. All video work is done by FFmpeg's command-line program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # velmora_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example.org/")
# The shared libraries' packages come from dpkg-shlibdeps; the client is a
# link to the ffmpeg package's program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ffmpeg)
# The desktop's own file dialogs, xdg-open for the help page, a native
# Wayland window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-gtk-platformtheme, xdg-utils, qt6-wayland")

if(NOT VELMORA_FFMPEG STREQUAL "/usr/bin/ffmpeg")
  message(WARNING "The package's client link will name ${VELMORA_FFMPEG}, "
                  "not the ffmpeg package's /usr/bin/ffmpeg")
endif()

include(CPack)
