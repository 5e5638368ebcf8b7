# The zone overlay window on a private X server, with and without a compositor.
if(TARGET tilewick_platform_linux AND TARGET tilewick_snapping)
  if(NOT TARGET tilewick_x11_harness)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../x11/harness ${CMAKE_BINARY_DIR}/tests/x11-harness)
  endif()
  file(GLOB x11_overlay_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_executable(x11_overlay_tests ${x11_overlay_sources})
  target_link_libraries(x11_overlay_tests PRIVATE GTest::gtest GTest::gtest_main tilewick_x11_harness
                        tilewick_platform_linux tilewick_snapping)
  target_include_directories(x11_overlay_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  tilewick_warnings(x11_overlay_tests)
  gtest_discover_tests(x11_overlay_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS x11 RESOURCE_LOCK x11_session)
endif()
