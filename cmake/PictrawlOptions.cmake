# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Wimplicit-fallthrough -Wformat=2)
# GCC 12 reports false -Wrestrict overlaps inside std::string concatenation at
# -O2 and above (GCC bug 105329); the check is off for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(PICTRAWL_WERROR)
  add_compile_options(-Werror)
endif()

if(PICTRAWL_ASAN AND PICTRAWL_TSAN)
  message(FATAL_ERROR "PICTRAWL_ASAN and PICTRAWL_TSAN exclude each other")
endif()
if(PICTRAWL_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PICTRAWL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
