# The port hand-off with real window messages under wine: pellacore-update-cli.exe asks a Win32
# companion stand-in (tests/windows/companion) to release the port it cannot open, and gives it back
# at the end (handoff_e2e.sh, against the Linux simulator).
add_executable(pellacore-companion-win ${CMAKE_CURRENT_LIST_DIR}/companion/pellacore-companion-win.cpp)
target_include_directories(pellacore-companion-win PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(pellacore-companion-win PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# wmain: the title arrives as the system's UTF-16 text.
target_link_options(pellacore-companion-win PRIVATE -municode)
set_target_properties(pellacore-companion-win PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# Each scenario runs in a wine prefix of its own (wineprefix-handoff), on an Xvfb display of its own;
# RESOURCE_LOCK keeps it apart from the other tests that change a registry, all the same.
if(PELLACORE_LINUX_BIN_DIR)
  foreach(scenario released_and_taken_back stays_busy)
    add_test(NAME windows.handoff.${scenario}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/handoff_e2e.sh ${scenario} ${CMAKE_BINARY_DIR}/bin
        $<TARGET_FILE:pellacore-companion-win> ${PELLACORE_LINUX_BIN_DIR})
    set_tests_properties(windows.handoff.${scenario} PROPERTIES
      LABELS "windows;handoff" TIMEOUT 300 RESOURCE_LOCK wine_registry)
  endforeach()
else()
  message(STATUS "No PELLACORE_LINUX_BIN_DIR: the Windows hand-off tests are left out")
endif()
