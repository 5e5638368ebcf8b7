# Model and widget tests of the settings window and the layout editor; the
# widget tests make their own offscreen QApplication.
if(TARGET tilewick_ui)
  tilewick_test_folder(ui_tests ui tilewick_ui tilewick_platform_sim)
  # The README's names of the settings sections are checked against the window.
  target_compile_definitions(ui_tests PRIVATE TILEWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
