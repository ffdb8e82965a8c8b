# Installing Velk on a desktop and packing it as a .deb: the binary, its tables, the menu entry, the
# icon, the software-centre metadata and the man page.
include(GNUInstallDirs)

set(VELK_APP_ID com.velkgames.velk)
set(VELK_ICON_SIZES 16 24 32 48 64 128 256 512)

# The icon is painted by our own tool at build time, never kept as a binary in the tree.
add_executable(velk_icon ${CMAKE_SOURCE_DIR}/tools/icon/make_icon.cpp)
target_link_libraries(velk_icon PRIVATE SDL2::SDL2 SDL2_image::SDL2_image)
set(VELK_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icon_outputs ${VELK_ICON_DIR}/velk.svg)
foreach(size ${VELK_ICON_SIZES})
  list(APPEND icon_outputs ${VELK_ICON_DIR}/${size}x${size}/velk.png)
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
  COMMAND velk_icon ${VELK_ICON_DIR} ${VELK_ICON_SIZES}
  DEPENDS velk_icon
  COMMENT "Painting the icon")
add_custom_target(velk_icons ALL DEPENDS ${icon_outputs})

configure_file(${CMAKE_SOURCE_DIR}/dist/${VELK_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/${VELK_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/velk.6.in ${CMAKE_BINARY_DIR}/dist/velk.6 @ONLY)
# Debian keeps man pages compressed, without a time stamp so the package is the same every build.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/velk.6.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/dist/velk.6 > ${CMAKE_BINARY_DIR}/dist/velk.6.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/velk.6.in)
add_custom_target(velk_man ALL DEPENDS ${CMAKE_BINARY_DIR}/dist/velk.6.gz)

install(TARGETS velk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velk)
install(FILES ${CMAKE_SOURCE_DIR}/dist/${VELK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${VELK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/dist/velk.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
foreach(size ${VELK_ICON_SIZES})
  install(FILES ${VELK_ICON_DIR}/${size}x${size}/velk.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${VELK_APP_ID}.png)
endforeach()
install(FILES ${VELK_ICON_DIR}/velk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VELK_APP_ID}.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velk Games")
set(CPACK_PACKAGE_CONTACT "Velk Games <games@velkgames.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: aim and fire a volley of balls at numbered blocks")
set(CPACK_PACKAGE_DESCRIPTION "Aim from the floor, fire all your balls in one volley and break the numbered\n\
blocks before the board reaches the floor. Played with the mouse, the keyboard or a gamepad.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velkgames.com/velk)
# Libraries from what the binary links; the fonts are found through fontconfig at run time, so
# they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# Packs, extracts and plays the package; needs the icons and the binary built first.
add_test(NAME PackageExtractsAndPlays COMMAND ${CMAKE_SOURCE_DIR}/tools/check-package.sh ${CMAKE_BINARY_DIR})
set_tests_properties(PackageExtractsAndPlays PROPERTIES TIMEOUT 300)
