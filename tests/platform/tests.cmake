tilewick_test_folder(platform_tests platform tilewick_platform)
# Real threads; also built alone under ThreadSanitizer by `make tsan`.
tilewick_test_folder(platform_thread_tests platform/threads tilewick_platform)
