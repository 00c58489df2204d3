# Updater engine: ranged download against nginx beside a plain libcurl loop,
# peak memory of a large download, installed-file scan beside a plain walk.
# Needs the test helpers (the nginx peer); skipped without the test suites.
if(TARGET updater_core AND TARGET pictrawl_test_support)
  pictrawl_add_bench(updater_core_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/updater_core_bench.cpp
    LIBS updater_core pictrawl_test_support CURL::libcurl)
endif()
