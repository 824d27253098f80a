# Whole runs of pellacore-update-cli.exe under wine against the Linux simulator (cli_e2e.sh), when
# the Linux build's programs are given: -DPELLACORE_LINUX_BIN_DIR=<Linux build>/bin. They change the
# prefix's SERIALCOMM key, COM links and the updater's settings, so they run one at a time.
set(PELLACORE_LINUX_BIN_DIR "" CACHE PATH "bin/ of the Linux build (pellacore-bootsim), for the end-to-end tests")
if(PELLACORE_LINUX_BIN_DIR)
  foreach(scenario updated wrong_version no_description port_not_offered same_texts_as_linux list_ports
                   several_devices all_ports device_missing)
    add_test(NAME windows.e2e.${scenario}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/cli_e2e.sh ${scenario} ${CMAKE_BINARY_DIR}/bin ${PELLACORE_LINUX_BIN_DIR})
    set_tests_properties(windows.e2e.${scenario} PROPERTIES
      LABELS "windows;e2e" TIMEOUT 120 RESOURCE_LOCK wine_registry)
  endforeach()
else()
  message(STATUS "No PELLACORE_LINUX_BIN_DIR: the Windows end-to-end tests are left out")
endif()
