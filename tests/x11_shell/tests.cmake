# The whole program on a private X server: it starts, takes a URL from its
# command line or from a second copy over D-Bus, and moves a real window.
if(TARGET tilewick AND TARGET tilewick_platform_linux)
  if(NOT TARGET tilewick_x11_harness)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../x11/harness ${CMAKE_BINARY_DIR}/tests/x11-harness)
  endif()
  file(GLOB x11_shell_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_executable(x11_shell_tests ${x11_shell_sources})
  target_link_libraries(x11_shell_tests PRIVATE GTest::gtest GTest::gtest_main tilewick_x11_harness QuireCore
    Qt6::Core Qt6::Gui Qt6::DBus)
  set_target_properties(x11_shell_tests PROPERTIES AUTOMOC ON)
  target_include_directories(x11_shell_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  # The installed-program test installs this build into a temporary prefix.
  target_compile_definitions(x11_shell_tests PRIVATE TILEWICK_PROGRAM="$<TARGET_FILE:tilewick>"
    TILEWICK_CMAKE="${CMAKE_COMMAND}" TILEWICK_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TILEWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TILEWICK_TEST_CLIENT="$<TARGET_FILE:tilewick_test_client>")
  add_dependencies(x11_shell_tests tilewick)
  tilewick_warnings(x11_shell_tests)
  gtest_discover_tests(x11_shell_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS x11)
endif()
