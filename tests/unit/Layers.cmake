# What each unit test links: the library of what it tests (which brings the layers below it), so a
# test of a lower layer cannot reach a higher one. Read by the Linux and the Windows build; the
# system's platform library, GoogleTest and the fakes of tests/support come with every test. A test
# not named here tests the window logic or the terminal program.
set(PELLACORE_UNIT_DEFAULT_LINKS pellacore_ui pellacore_cli)
set(PELLACORE_UNIT_LINKS_command_line_test pellacore_app)
set(PELLACORE_UNIT_LINKS_program_dir_rule_test pellacore_app)
set(PELLACORE_UNIT_LINKS_description_lines_test pellacore_firmware)
set(PELLACORE_UNIT_LINKS_page_image_test pellacore_firmware)
set(PELLACORE_UNIT_LINKS_boot_loader_session_test pellacore_protocol)
set(PELLACORE_UNIT_LINKS_reset_wait_test pellacore_protocol)
set(PELLACORE_UNIT_LINKS_update_job_test pellacore_job)
set(PELLACORE_UNIT_LINKS_boot_loader_sim_test pellacore_sim)
foreach(name cli_options_test device_lines_test device_port_test run_summary_test stop_board_test terminal_run_test
             trace_test turn_taking_files_test)
  set(PELLACORE_UNIT_LINKS_${name} pellacore_cli)
endforeach()
foreach(name about_window_test boot_loader_transfer_test firmware_date_test firmware_description_test
             port_handoff_test port_selection_test reset_detection_test update_start_test update_window_test)
  set(PELLACORE_UNIT_LINKS_${name} pellacore_ui)
endforeach()

# The libraries of unit test name, in links.
function(pellacore_unit_links name links)
  if(DEFINED PELLACORE_UNIT_LINKS_${name})
    set(${links} ${PELLACORE_UNIT_LINKS_${name}} PARENT_SCOPE)
  else()
    set(${links} ${PELLACORE_UNIT_DEFAULT_LINKS} PARENT_SCOPE)
  endif()
endfunction()
