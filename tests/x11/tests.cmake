# Integration tests on a private X server (Xvfb + a window manager); each test
# process starts its own server, so they run in parallel and need no display.
if(NOT TARGET tilewick_x11_harness)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/harness ${CMAKE_BINARY_DIR}/tests/x11-harness)
endif()
tilewick_test_folder(x11_tests x11 tilewick_x11_harness tilewick_platform_linux tilewick_window tilewick_snapping)
