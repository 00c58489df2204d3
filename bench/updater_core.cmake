# Updater engine: ranged download against nginx beside a plain libcurl loop,
# peak memory of a large download in a fresh process each, installed-file
# scan beside a plain walk writing the same list. Needs the test helpers (the
# nginx peer); skipped without the test suites.
if(TARGET updater_core AND TARGET pictrawl_test_support)
  # Both download sides, for the bench and the probe it starts.
  add_library(updater_download_sides STATIC ${CMAKE_CURRENT_LIST_DIR}/updater_download_sides.cpp)
  target_include_directories(updater_download_sides PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(updater_download_sides PUBLIC updater_core CURL::libcurl)
  add_executable(updater_download_probe ${CMAKE_CURRENT_LIST_DIR}/updater_download_probe.cpp)
  target_link_libraries(updater_download_probe PRIVATE updater_download_sides)

  pictrawl_add_bench(updater_core_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater_core_bench.cpp
    LIBS updater_core updater_download_sides pictrawl_test_support)
  add_dependencies(updater_core_bench updater_download_probe)
  target_compile_definitions(updater_core_bench PRIVATE
    UPDATER_DOWNLOAD_PROBE="$<TARGET_FILE:updater_download_probe>")
endif()
