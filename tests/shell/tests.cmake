# Component tests of the application shell on the simulated desktop.
if(TARGET tilewick_shell)
  tilewick_test_folder(shell_tests shell tilewick_shell tilewick_platform_sim)
endif()
