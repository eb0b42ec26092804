# The targets that make what ships: every compiled target, except those
# defined in the folders of test code (testsupport, tests, fuzz, bench) and
# the test programs that the module folders build (marked VISTREL_TEST_CODE by
# vistrel_test_program). Call it once every folder has been added.

function(vistrel_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vistrel_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(vistrel_production_targets out)
  vistrel_targets_below(${PROJECT_SOURCE_DIR} all)
  set(production "")
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(test_code ${target} VISTREL_TEST_CODE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
    if(test_code OR folder MATCHES "^(testsupport|tests|fuzz|bench)(/|$)")
      continue()
    endif()
    list(APPEND production ${target})
  endforeach()
  set(${out} ${production} PARENT_SCOPE)
endfunction()
