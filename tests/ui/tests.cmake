# Model and widget tests of the settings window and the layout editor; the
# widget tests make their own offscreen QApplication.
if(TARGET tilewick_ui)
  tilewick_test_folder(ui_tests ui tilewick_ui tilewick_platform_sim)
endif()
