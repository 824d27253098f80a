# The update window of pellacore-update.exe under wine, on an Xvfb display of each test's own
# (window/window_session.sh, which also links the serial lines and uses a prefix of its own):
#   windows.window.update_window_test      the window and the about window in the test's process,
#                                          read and driven through messages
#   windows.window.update_window_e2e_test  runs of pellacore-update.exe itself: a whole update
#                                          against the Linux simulator, and a start by bare name;
#                                          only when the Linux build's programs are known
# They change SERIALCOMM, COM links and the updater's settings, so they run one at a time, apart from
# the other tests that change a prefix's registry. ctest -L '^window$' runs them alone (a label given
# to -L is a regular expression, and "window" also matches "windows").
set(window_tests_dir ${CMAKE_CURRENT_LIST_DIR}/window)

function(pellacore_add_window_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SESSION")
  set(target window_${name})
  add_executable(${target} ${window_tests_dir}/${name}.cpp)
  target_link_libraries(${target} PRIVATE pellacore_win32 pellacore_win32_resources gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME windows.window.${name}
    COMMAND bash ${window_tests_dir}/window_session.sh ${arg_SESSION} $<TARGET_FILE:${target}>)
  set_tests_properties(windows.window.${name} PROPERTIES
    LABELS "windows;window" TIMEOUT 300 RESOURCE_LOCK wine_registry)
endfunction()

pellacore_add_window_test(update_window_test)

# The simulator is a program of the Linux build: PELLACORE_LINUX_BIN_DIR, else the tree's own build/.
set(window_linux_bin ${PELLACORE_LINUX_BIN_DIR})
if(NOT window_linux_bin AND EXISTS ${PROJECT_SOURCE_DIR}/build/bin/pellacore-bootsim)
  set(window_linux_bin ${PROJECT_SOURCE_DIR}/build/bin)
endif()
if(window_linux_bin)
  pellacore_add_window_test(update_window_e2e_test SESSION --device ${window_linux_bin})
  add_dependencies(window_update_window_e2e_test pellacore-update)
else()
  message(STATUS "No PELLACORE_LINUX_BIN_DIR: the whole update through the Windows window is left out")
endif()
