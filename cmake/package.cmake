# The Debian package: `cmake --build build --target package`. Its dependencies are the shared
# libraries the program links, as dpkg-shlibdeps finds them, so they are the runtime packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velumen-lite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "velumen lite")
set(CPACK_PACKAGE_CONTACT "velumen lite developers <velumen-lite@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dual-pane WYSIWYG Markdown editor")
set(CPACK_PACKAGE_DESCRIPTION
    "Edits Markdown as source beside a live preview with typeset formulas, or as rich text, in up\n"
    "to five tabs; exports to self-contained HTML and to PDF.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web view draws with Mesa's drivers when there is no other; without them it aborts.
# A monospace face for code: under a Chinese locale fontconfig's "monospace" is proportional.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri, libegl-mesa0, fonts-dejavu-core")
# Chinese text needs a font that has it; the font settings name these faces.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei, fonts-arphic-ukai, fonts-arphic-uming")
include(CPack)
