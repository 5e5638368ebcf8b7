# The services on the real Linux file adapters: what the user's files go
# through when the disk or the path itself is hostile.
if(TARGET tilewick_services AND TARGET tilewick_platform_linux)
  tilewick_test_folder(services_linux_tests services_linux tilewick_services tilewick_platform_linux tilewick_platform_sim)
endif()
