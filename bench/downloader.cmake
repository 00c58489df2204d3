# The link scanner against libxml2's streaming HTML parser and gumbo, the
# crawl's cost per page on loopback sites, the picture download against wget2
# and curl (parallel and one at a time), and a whole task against curl and
# wget --recursive on the same loopback site.
if(TARGET downloader_core)
  pictrawl_add_bench(downloader_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/downloader_bench.cpp
    LIBS downloader_core PkgConfig::GUMBO PkgConfig::LIBXML2 PkgConfig::HTTPLIB)
endif()
