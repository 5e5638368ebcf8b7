# Component tests of the application shell on the simulated desktop.
if(TARGET tilewick_shell)
  tilewick_test_folder(shell_tests shell tilewick_shell tilewick_platform_sim)
endif()
if(TARGET shell_tests)
  # The README's hotkey table is checked against the bindings.
  target_compile_definitions(shell_tests PRIVATE TILEWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The palette's and the card's texts again with fonts 1.5 times as large: a
  # screen of 144 logical DPI that Qt does not turn into a scale of the whole
  # window (as a desktop's font DPI does with Qt's scaling off).
  add_test(NAME FrontEndsTest.TextsFitWithFontsOneAndAHalfTimesAsLarge
           COMMAND shell_tests
                   --gtest_filter=FrontEndsTest.ThePalettesPlaceholderFitsItsField:FrontEndsTest.TheCardsTextsFitInsideTheCard)
  set_tests_properties(FrontEndsTest.TextsFitWithFontsOneAndAHalfTimesAsLarge
                       PROPERTIES LABELS shell ENVIRONMENT
                       "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/shell/large_fonts_screen.json;QT_ENABLE_HIGHDPI_SCALING=0")
endif()
