pictrawl_add_bench(textcodec_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/textcodec_bench.cpp
  LIBS textcodec OpenSSL::Crypto)
