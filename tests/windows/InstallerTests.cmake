# The installer under wine (installer_test.sh): a silent installation into a folder of the test's
# choice, the programs run from there, and a silent removal, with and without the user's settings.
include(${PROJECT_SOURCE_DIR}/installer/Installer.cmake)

if(TARGET pellacore-update)
  set(installer_under_test ${CMAKE_BINARY_DIR}/pellacore-update-setup.exe)
  set(installer_kind with_window)
else()
  # Until the window program is built: an installer made for these tests alone, without it.
  set(installer_under_test ${CMAKE_BINARY_DIR}/tests/pellacore-update-setup-without-window.exe)
  set(installer_kind without_window)
  pellacore_add_installer(pellacore-update-setup-without-window ${installer_under_test} WITHOUT_WINDOW ALL)
  message(STATUS "The installer tests use an installer without pellacore-update.exe (no target pellacore-update)")
endif()

# Each scenario runs in a wine prefix of its own (wineprefix-installer), whose registry and Program
# Files no other test sees; RESOURCE_LOCK keeps it apart from the registry tests all the same.
foreach(scenario keeps_settings removes_settings)
  add_test(NAME windows.installer.${scenario}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/installer_test.sh ${scenario} ${installer_under_test} ${installer_kind}
      ${PELLACORE_INSTALLER_FILES} ${PELLACORE_INSTALLER_FIRMWARE} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/wineprefix-installer)
  set_tests_properties(windows.installer.${scenario} PROPERTIES
    LABELS "windows;installer" TIMEOUT 300 RESOURCE_LOCK wine_registry)
endforeach()
