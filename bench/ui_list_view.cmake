# The main window's list: rows handed over by a worker through the main
# window's own path, 100,000 and 1,000,000 of them (needs a display: run it
# under tools/desktop_session.sh).
if(TARGET downloader_windows)
  pictrawl_add_bench(ui_list_view_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_list_view.cpp
    LIBS downloader_windows platform_ui_bench_probes pictrawl_window_bench_main)
endif()
