# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Wimplicit-fallthrough -Wformat=2)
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
