# What a Linux desktop needs besides the programs (packaging/): the desktop entry, the AppStream
# metadata, the icon (SVG, and PNGs in the theme's sizes rendered from it at build time), the man
# pages (compressed at build time, as Debian installs them) and the terminal program's bash
# completion. All go into the default component; cmake/Install.cmake includes this file.
include(GNUInstallDirs)
find_package(Qt6 REQUIRED COMPONENTS Gui Svg)

set(PELLACORE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(PELLACORE_ICON_SVG ${PELLACORE_PACKAGING_DIR}/icons/pellacore-update.svg)
set(PELLACORE_ICON_SIZES 16 24 32 48 64 128 256)

# The renderer is a build tool only, kept out of bin/ and never installed. It also draws the
# window's own icon (src/gui/AppIcon.cpp) for the test that compares the two.
add_executable(render-app-icon ${PELLACORE_PACKAGING_DIR}/icons/RenderAppIcon.cpp
  ${CMAKE_SOURCE_DIR}/src/gui/AppIcon.cpp)
target_include_directories(render-app-icon PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(render-app-icon PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(render-app-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)

# Every custom command makes the directories of its outputs: Ninja would make them, make does not.
set(icon_args)
set(icon_pngs)
set(icon_dirs)
foreach(size ${PELLACORE_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/pellacore-update.png)
  list(APPEND icon_args ${size} ${png})
  list(APPEND icon_pngs ${png})
  list(APPEND icon_dirs ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# A sanitizer build instruments the tool too; what Qt keeps until exit is no reason to fail a build.
add_custom_command(OUTPUT ${icon_pngs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dirs}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    $<TARGET_FILE:render-app-icon> ${PELLACORE_ICON_SVG} ${icon_args}
  DEPENDS render-app-icon ${PELLACORE_ICON_SVG}
  COMMENT "Rendering the application icon in ${PELLACORE_ICON_SIZES} px"
  VERBATIM)

# gzip -n leaves the name and time stamp out, so the same page always gives the same bytes.
set(man_gzs)
foreach(page pellacore-update.1 pellacore-update-cli.1)
  set(copy ${CMAKE_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${PELLACORE_PACKAGING_DIR}/man/${page} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${PELLACORE_PACKAGING_DIR}/man/${page}
    VERBATIM)
  list(APPEND man_gzs ${copy}.gz)
endforeach()

add_custom_target(pellacore-desktop-files ALL DEPENDS ${icon_pngs} ${man_gzs})

install(FILES ${PELLACORE_PACKAGING_DIR}/com.tolvenmark.PellacoreUpdate.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PELLACORE_PACKAGING_DIR}/com.tolvenmark.PellacoreUpdate.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PELLACORE_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${man_gzs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PELLACORE_PACKAGING_DIR}/bash-completion/pellacore-update-cli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
