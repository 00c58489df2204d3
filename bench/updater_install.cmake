# The updater's whole pass with real windows (run it under xvfb-run): 200
# changed files of 1 MiB installed from nginx on loopback, beside a plain
# libcurl loop that fetches the same archives and unzips them.
if(TARGET updater_windows AND TARGET pictrawl_test_support AND TARGET publish_update)
  pictrawl_add_bench(updater_install_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/updater_install_bench.cpp
    LIBS updater_windows pictrawl_window_bench_main pictrawl_test_support CURL::libcurl PkgConfig::MINIZIP ZLIB::ZLIB)
  add_dependencies(updater_install_bench publish_update)
  target_compile_definitions(updater_install_bench PRIVATE
    PUBLISH_UPDATE_PROGRAM="$<TARGET_FILE:publish_update>")
endif()
