# The Windows installer (pellacore-update.nsi, built with makensis from Debian's nsis):
#   target pellacore-update-setup -> ${CMAKE_BINARY_DIR}/pellacore-update-setup.exe
# It holds both programs, stripped of their debugging sections, and the demo firmware release made
# at build time (demo-release.sh), and shows the window program's icon. It is part of the default
# build. scripts/package-firmware-windows.sh builds one with a real firmware release instead, from the
# same programs (installer/files) and icon (installer/pellacore-update.ico).
include_guard(GLOBAL)

find_program(PELLACORE_MAKENSIS makensis REQUIRED)

set(PELLACORE_INSTALLER_FILES ${CMAKE_BINARY_DIR}/installer/files)
set(PELLACORE_INSTALLER_FIRMWARE Pellacore_AT_demo.bin)
set(PELLACORE_INSTALLER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/pellacore-update.nsi)
set(PELLACORE_INSTALLER_ICON ${CMAKE_BINARY_DIR}/installer/pellacore-update.ico)
# VIProductVersion takes four numbers, whatever the project's version has.
set(pellacore_file_version ${PROJECT_VERSION_MAJOR})
foreach(field MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${field}}" STREQUAL "")
    string(APPEND pellacore_file_version ".0")
  else()
    string(APPEND pellacore_file_version ".${PROJECT_VERSION_${field}}")
  endif()
endforeach()

add_custom_command(
  OUTPUT ${PELLACORE_INSTALLER_FILES}/Pellacore_AT.txt ${PELLACORE_INSTALLER_FILES}/${PELLACORE_INSTALLER_FIRMWARE}
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo-release.sh ${PELLACORE_INSTALLER_FILES}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/demo-release.sh
  COMMENT "Making the demo firmware release for the installer"
  VERBATIM)

# pellacore_installer_program(<target>): <target>.exe, stripped, among the installer's files.
function(pellacore_installer_program target)
  add_custom_command(
    OUTPUT ${PELLACORE_INSTALLER_FILES}/${target}.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELLACORE_INSTALLER_FILES}
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${PELLACORE_INSTALLER_FILES}/${target}.exe $<TARGET_FILE:${target}>
    DEPENDS ${target}
    VERBATIM)
endfunction()

pellacore_installer_program(pellacore-update-cli)
pellacore_installer_program(pellacore-update)
# The icon src/win32 draws for the window program (made before the program is linked).
add_custom_command(
  OUTPUT ${PELLACORE_INSTALLER_ICON}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/src/win32/pellacore-update.ico ${PELLACORE_INSTALLER_ICON}
  DEPENDS pellacore-update
  VERBATIM)
set(installer ${CMAKE_BINARY_DIR}/pellacore-update-setup.exe)
# -WX: a warning of makensis fails the build like a compiler's would.
add_custom_command(
  OUTPUT ${installer}
  COMMAND ${PELLACORE_MAKENSIS} -V2 -WX -DVERSION=${PROJECT_VERSION} -DFILE_VERSION=${pellacore_file_version}
    -DFILES=${PELLACORE_INSTALLER_FILES} -DFIRMWARE=${PELLACORE_INSTALLER_FIRMWARE} -DOUTFILE=${installer}
    -DICON=${PELLACORE_INSTALLER_ICON} ${PELLACORE_INSTALLER_SCRIPT}
  DEPENDS ${PELLACORE_INSTALLER_SCRIPT} ${PELLACORE_INSTALLER_FILES}/pellacore-update-cli.exe
    ${PELLACORE_INSTALLER_FILES}/pellacore-update.exe ${PELLACORE_INSTALLER_FILES}/Pellacore_AT.txt
    ${PELLACORE_INSTALLER_FILES}/${PELLACORE_INSTALLER_FIRMWARE} ${PELLACORE_INSTALLER_ICON}
  COMMENT "Building the installer ${installer}"
  VERBATIM)
add_custom_target(pellacore-update-setup ALL DEPENDS ${installer})
