# Each subsystem folder is one library built from the .cpp files in it; files
# ending in _test.cpp are its tests and go into one GoogleTest program per
# folder, registered with CTest. Files ending in _screen_test.cpp need a display:
# they form a second program that CTest runs under a virtual display. EXCLUDE
# names files that are not part of the library (a program's entry point). Files
# are gathered so that a new source file needs no edit here.
function(vistrel_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "LINK;TEST_LINK;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB screen_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_screen_test.cpp)
  foreach(excluded IN LISTS tests ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${excluded})
  endforeach()
  foreach(screen_test IN LISTS screen_tests)
    list(REMOVE_ITEM tests ${screen_test})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  if(VISTREL_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_LINK} vistrel_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      VISTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VISTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
  if(VISTREL_TESTS AND screen_tests)
    add_executable(${name}_screen_tests ${screen_tests})
    target_link_libraries(${name}_screen_tests PRIVATE ${name} ${ARG_TEST_LINK} vistrel_test_support
                          vistrel_screen_test_main GTest::gtest GTest::gmock)
    target_compile_definitions(${name}_screen_tests PRIVATE
      VISTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VISTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${name}_screen_tests
             COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}_screen_tests>)
    set_tests_properties(${name}_screen_tests PROPERTIES TIMEOUT 300)
  endif()
endfunction()
