# pictrawl_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [TSAN_ONLY_LABEL])
# One test executable per module; every TEST() inside becomes a CTest test.
# GUI suites run real windows and are labelled "gui" (the test command runs
# them under xvfb-run); threaded suites carry the label "threads".
include(GoogleTest)
function(pictrawl_add_test name)
  cmake_parse_arguments(ARG "GUI;THREADS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pictrawl_test_support GTest::gtest
                                        GTest::gmock GTest::gtest_main)
  set(labels "")
  if(ARG_GUI)
    list(APPEND labels gui)
  endif()
  if(ARG_THREADS)
    list(APPEND labels threads)
  endif()
  # gtest_discover_tests cannot pass a list of labels; one joined label still
  # matches both "ctest -L gui" and "ctest -L threads" (labels are regexes).
  string(REPLACE ";" "_" labels "${labels}")
  set(properties TIMEOUT 300)
  if(labels)
    list(APPEND properties LABELS ${labels})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${properties})
endfunction()
