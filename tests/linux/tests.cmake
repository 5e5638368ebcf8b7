# The pure parts of the Linux backend; no X server needed.
tilewick_test_folder(linux_tests linux tilewick_platform_linux)
