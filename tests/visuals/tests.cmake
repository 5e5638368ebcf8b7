# Widget and image tests; they create their own offscreen QApplication.
if(TARGET tilewick_visuals)
  tilewick_test_folder(visuals_tests visuals tilewick_visuals tilewick_platform_sim)
endif()
if(TARGET visuals_tests)
  # The symbol coverage test reads the views' sources for the names they use.
  target_compile_definitions(visuals_tests PRIVATE TILEWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
