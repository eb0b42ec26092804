# Each module folder is one library built from the .cpp files in it, named for
# its path ("common/net" builds common_net). Files ending in _test.cpp are its
# tests and go into one GoogleTest program per folder, registered with CTest.
# Files ending in _screen_test.cpp need a display: they form a second program
# that CTest runs under a virtual display. EXCLUDE names files that are not
# part of the library (a program's entry point). Files are gathered so that a
# new source file needs no edit here. A folder with headers only is an
# interface library.
#
#   vistrel_module([LINK public deps] [PRIVATE_LINK deps] [TEST_LINK deps] [EXCLUDE files]
#                  [REAL_TIME_TESTS test patterns])
#
# REAL_TIME_TESTS names the tests (GoogleTest patterns, "Suite.*") that judge
# sound as it plays or records in real time. CTest runs each of them alone: a
# test running beside it on a loaded machine would starve its threads and
# leave gaps that are not the code's.
#
# Every include names its file from the top of the tree
# ("common/net/DatagramHeader.h").
function(vistrel_module_name out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name ${relative})
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(vistrel_module)
  cmake_parse_arguments(ARG "" "" "LINK;PRIVATE_LINK;TEST_LINK;EXCLUDE;REAL_TIME_TESTS" ${ARGN})
  vistrel_module_name(name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB screen_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_screen_test.cpp)
  foreach(excluded IN LISTS tests ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${excluded})
  endforeach()
  foreach(screen_test IN LISTS screen_tests)
    list(REMOVE_ITEM tests ${screen_test})
  endforeach()

  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()

  if(VISTREL_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    vistrel_test_program(${name}_tests ${name} ${ARG_TEST_LINK} GTest::gtest_main)
    if(ARG_REAL_TIME_TESTS)
      string(JOIN ":" real_time ${ARG_REAL_TIME_TESTS})
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-${real_time}" PROPERTIES TIMEOUT 300)
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "${real_time}"
                           PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
    else()
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endif()
  endif()
  if(VISTREL_TESTS AND screen_tests)
    add_executable(${name}_screen_tests ${screen_tests})
    vistrel_test_program(${name}_screen_tests ${name} ${ARG_TEST_LINK} vistrel_screen_test_main)
    add_test(NAME ${name}_screen_tests
             COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}_screen_tests>)
    set_tests_properties(${name}_screen_tests PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# What every test program gets: the module under test, the shared helpers and
# the source and build folders (for scripts and data kept in the tree). The
# mark keeps it out of the targets that ship (cmake/ProductionTargets.cmake).
function(vistrel_test_program program)
  set_target_properties(${program} PROPERTIES VISTREL_TEST_CODE TRUE)
  target_link_libraries(${program} PRIVATE ${ARGN} vistrel_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${program} PRIVATE
    VISTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VISTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()
