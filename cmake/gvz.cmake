# Every subsystem folder is one static library made of the .cpp files directly in it; files under a
# qt/ sub-folder of a core subsystem (its one dialog) go into the GUI library instead.
function(gvz_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per folder of tests; files named *_threaded_test.cpp go into a second
# executable labelled "<folder>-threaded", which the ThreadSanitizer configuration runs.
function(gvz_test_folder folder label)
  cmake_parse_arguments(ARG "" "" "DEPS;ENV" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/support/*.cpp)
  set(plain ${all})
  list(FILTER plain EXCLUDE REGEX "_threaded_test\\.cpp$")
  set(threaded ${all})
  list(FILTER threaded INCLUDE REGEX "_threaded_test\\.cpp$")
  foreach(kind plain threaded)
    if(NOT ${kind})
      continue()
    endif()
    # One label per test: gtest_discover_tests cannot carry a list value. Threaded tests are labelled
    # "<folder>-threaded", which both "-L <folder>" and "-L threaded" (regular expressions) select.
    if(kind STREQUAL "plain")
      set(exe gvz_${label}_tests)
      set(test_label ${label})
    else()
      set(exe gvz_${label}_threaded_tests)
      set(test_label ${label}-threaded)
    endif()
    add_executable(${exe} ${${kind}} ${support})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      GVZ_TEST_DATA_DIR="${PROJECT_BINARY_DIR}/data/demo"
      GVZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      GVZ_BINARY_DIR="${PROJECT_BINARY_DIR}")
    set(properties LABELS ${test_label})
    if(ARG_ENV)
      list(APPEND properties ENVIRONMENT ${ARG_ENV})
    endif()
    gtest_discover_tests(${exe} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
  endforeach()
endfunction()
