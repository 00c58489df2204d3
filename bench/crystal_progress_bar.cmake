# Progress bar repaints on the toolkit's canvas, against the same picture
# drawn straight with the toolkit's own gradient and text calls (run under
# tools/desktop_session.sh).
if(TARGET updater_windows)
  pictrawl_add_bench(crystal_progress_bar_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/crystal_progress_bar.cpp
    LIBS updater_windows platform_ui_bench_probes pictrawl_window_bench_main)
endif()
