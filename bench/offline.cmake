# The gateway codec: payload encoding and reply decoding at 1 and 8 MiB,
# against OpenSSL's plain hexadecimal conversion in the same run.
if(TARGET offline_core)
  pictrawl_add_bench(offline_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/offline_bench.cpp
    LIBS offline_core OpenSSL::Crypto)
endif()
