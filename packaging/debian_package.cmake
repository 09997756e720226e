# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by CPack from the install rules (scripts/package.sh builds it with the
# settings a distribution uses). Included from the top folder, where CPack belongs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumaport)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "Lumaport developers <${LUMAPORT_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter of HEIF, HEIC and AVIF photos")
# One string: several quoted arguments would make a CMake list, whose ";" separators showed at
# the start of every continuation line in apt show.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Lumaport converts photos in the HEIF family (.heic and .heif from phones\n"
    "and cameras, camera .hif files, .avif) to JPEG, PNG, WebP or AVIF, many at\n"
    "a time, in a Qt window, with lumaport-convert on the command line, or from a\n"
    "file manager's menu and a watched folder. It keeps the EXIF, XMP and colour\n"
    "profile of every photo, turns it upright, and keeps an HDR photo's gain map\n"
    "in an Ultra HDR JPEG.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LUMAPORT_WEBSITE}")
# Depends from dpkg-shlibdeps, plus what it cannot see: the decoder plugins libheif loads at run
# time, its AV1 encoder plugin (aom: AVIF output), and the Qt platform plug-ins (X11, Wayland)
# that only a recommendation of Qt brings. libheif1 itself comes from dpkg-shlibdeps alone
# (named here too, it stood twice in Depends); its symbols give it from 1.19, which
# scripts/package.sh checks (older ones refuse current phone photos).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private conversion library is in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libheif-plugin-libde265 | libheif-plugin-ffmpegdec, libheif-plugin-dav1d | libheif-plugin-aomdec, libheif-plugin-aomenc, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# Nautilus shows the package's "Convert to JPEG" and "Convert to PNG" through it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-nautilus")
set(CPACK_STRIP_FILES ON)
include(CPack)
