# Component tests of the services on the simulated desktop with virtual time.
if(TARGET tilewick_services)
  tilewick_test_folder(services_tests services tilewick_services tilewick_platform_sim)
endif()
