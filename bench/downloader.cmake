# Link scanner throughput (against a general HTML parser when gumbo is
# installed), crawl cost per page on loopback sites, and a whole task against
# wget --recursive on the same loopback site.
if(TARGET downloader_core)
  pictrawl_add_bench(downloader_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/downloader_bench.cpp
    LIBS downloader_core)
  if(TARGET PkgConfig::GUMBO)
    target_link_libraries(downloader_bench PRIVATE PkgConfig::GUMBO)
    target_compile_definitions(downloader_bench PRIVATE PICTRAWL_BENCH_GUMBO=1)
  endif()
  if(TARGET PkgConfig::HTTPLIB)
    target_link_libraries(downloader_bench PRIVATE PkgConfig::HTTPLIB)
    target_compile_definitions(downloader_bench PRIVATE PICTRAWL_BENCH_SITE=1)
  endif()
endif()
