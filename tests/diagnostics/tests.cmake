# The debug panel, the problem check and prompt, the payload files and the
# report, against the simulated ports; widget tests run offscreen.
if(TARGET tilewick_diagnostics)
  tilewick_test_folder(diagnostics_tests diagnostics tilewick_diagnostics tilewick_platform_sim)
endif()
