# A whole window drag on a private X server: the real input, window access,
# displays and overlays under the snap controller.
if(TARGET tilewick_platform_linux AND TARGET tilewick_snapping)
  if(NOT TARGET tilewick_x11_harness)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../x11/harness ${CMAKE_BINARY_DIR}/tests/x11-harness)
  endif()
  file(GLOB x11_drag_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_executable(x11_drag_tests ${x11_drag_sources})
  target_link_libraries(x11_drag_tests PRIVATE GTest::gtest GTest::gtest_main tilewick_x11_harness
                        tilewick_platform_linux tilewick_snapping)
  target_include_directories(x11_drag_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_definitions(x11_drag_tests PRIVATE TILEWICK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  tilewick_warnings(x11_drag_tests)
  gtest_discover_tests(x11_drag_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS x11)
endif()
