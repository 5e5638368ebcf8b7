# Component tests of the application shell on the simulated desktop.
if(TARGET tilewick_shell)
  tilewick_test_folder(shell_tests shell tilewick_shell tilewick_platform_sim)
endif()
if(TARGET shell_tests)
  # The README's hotkey table is checked against the bindings.
  target_compile_definitions(shell_tests PRIVATE TILEWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
