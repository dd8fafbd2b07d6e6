# The Windows installer, pelmarin-<version>-win64.exe, made by CPack's NSIS generator from the
# install rules (`cpack --preset windows-installer` after the windows build): pelmarin.exe in
# the chosen folder with the marker that tells the program it came from the installer, a
# Start-menu entry, and an uninstaller that Windows lists under installed programs.
file(READ ${PROJECT_SOURCE_DIR}/host/pelmarin.conf.json pelmarin_config)
string(JSON pelmarin_title GET "${pelmarin_config}" app windows 0 title)

install(TARGETS pelmarin RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/host/windows/bundle-type.nsis RENAME bundle-type
    DESTINATION . COMPONENT nsis_marker EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR vornhale)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${pelmarin_title}")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "${pelmarin_title}")
set(CPACK_NSIS_PACKAGE_NAME "${pelmarin_title}")
set(CPACK_NSIS_DISPLAY_NAME "${pelmarin_title}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/host/icons/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/host/icons/icon.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME pelmarin.exe)
# The Start-menu entry: pelmarin.exe, at the top of the install folder, named by the title.
set(CPACK_PACKAGE_EXECUTABLES pelmarin "${pelmarin_title}")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_STRIP_FILES ON)
# One installer of the program and of its marker, which only the installer carries.
set(CPACK_COMPONENTS_ALL program nsis_marker)
include(CPack)
cpack_add_component(program DISPLAY_NAME "${pelmarin_title}" REQUIRED)
cpack_add_component(nsis_marker HIDDEN REQUIRED)
