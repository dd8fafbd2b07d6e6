# The Debian package, pelmarin_<version>_<arch>.deb, made by CPack from the install rules
# (`scripts/package.sh` runs the whole chain). Its dependencies are computed by dpkg-shlibdeps
# from the libraries that the program and its web-process extension link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Vornhale)
set(CPACK_PACKAGE_CONTACT "Vornhale <pelmarin@vornhale.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web application in a desktop window")
# CPack indents each line of the long description; Debian wants them within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Pelmarin opens a web application in a native window with the system's web"
    "engine. It shows a built-in loading page at once, then the application at"
    "its startup address, which comes from the environment or a .env file."
    "."
    "Pages talk to the host through a small command bridge: any page may call"
    "the greet command, while desktop features such as handing links to the"
    "default browser are kept for the application's own pages."
    "."
    "The package installs the program, its web-process extension, a desktop"
    "entry, icons and software-centre metadata.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vornhale.com/pelmarin)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# One package of the program and of the files that only the package carries (its marker and
# its Debian documents).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program deb_marker)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
