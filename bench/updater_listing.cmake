# The updater's first step with lists of 1,000 and 10,000 entries, served on
# loopback, beside a plain hash-map comparison of the same two lists.
if(TARGET updater_core AND TARGET pictrawl_test_support AND TARGET updater_test_support)
  pictrawl_add_bench(updater_listing_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/updater_listing_bench.cpp
    LIBS updater_core pictrawl_test_support updater_test_support)
endif()
