# Builds fuzz/ as one sub-build with clang and libFuzzer when clang is
# installed, and lets CTest replay the seed corpus of each of its targets: a
# folder fuzz/corpus/<target>/ per target.
find_program(VISTREL_CLANGXX clang++)
if(VISTREL_CLANGXX)
  include(ExternalProject)
  ExternalProject_Add(vistrel_fuzz
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
    BINARY_DIR ${PROJECT_BINARY_DIR}/fuzz
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VISTREL_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  file(GLOB corpora LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/fuzz/corpus/*)
  foreach(corpus IN LISTS corpora)
    get_filename_component(target ${corpus} NAME)
    add_test(NAME FuzzSeedCorpus.${target} COMMAND ${PROJECT_BINARY_DIR}/fuzz/${target} -runs=0 ${corpus})
  endforeach()
endif()
