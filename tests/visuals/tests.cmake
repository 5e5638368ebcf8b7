# Widget and image tests; they create their own offscreen QApplication.
if(TARGET tilewick_visuals)
  tilewick_test_folder(visuals_tests visuals tilewick_visuals tilewick_platform_sim)
endif()
