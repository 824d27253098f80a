# The installer under wine (installer_test.sh): a silent installation into a folder of the test's
# choice, the programs run from there, and a silent removal, with and without the user's settings.
include(${PROJECT_SOURCE_DIR}/installer/Installer.cmake)
set(installer_under_test ${CMAKE_BINARY_DIR}/pellacore-update-setup.exe)

# Each scenario runs in a wine prefix of its own (wineprefix-installer), whose registry and Program
# Files no other test sees; RESOURCE_LOCK keeps it apart from the registry tests all the same.
foreach(scenario keeps_settings removes_settings)
  add_test(NAME windows.installer.${scenario}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/installer_test.sh ${scenario} ${installer_under_test}
      ${PELLACORE_INSTALLER_FILES} ${PELLACORE_INSTALLER_FIRMWARE} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/wineprefix-installer)
  set_tests_properties(windows.installer.${scenario} PROPERTIES
    LABELS "windows;installer" TIMEOUT 300 RESOURCE_LOCK wine_registry)
endforeach()

# scripts/package-firmware-windows.sh: what it refuses, and its installer of a real release installed
# and removed in the same prefix.
add_test(NAME windows.installer.real_release
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/release_installer_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
    ${CMAKE_BINARY_DIR}/wineprefix-installer)
set_tests_properties(windows.installer.real_release PROPERTIES
  LABELS "windows;installer" TIMEOUT 300 RESOURCE_LOCK wine_registry)
