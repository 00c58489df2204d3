# Report list view: appending 100,000 rows (run under xvfb-run).
if(TARGET platform_ui)
  pictrawl_add_bench(ui_list_view_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_list_view.cpp
    LIBS platform_ui)
endif()
