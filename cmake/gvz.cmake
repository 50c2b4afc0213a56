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
    # Caches the program keeps to start faster stay in the build tree, not in the home of whoever runs the tests.
    set(properties LABELS ${test_label} ENVIRONMENT_MODIFICATION "XDG_CACHE_HOME=set:${PROJECT_BINARY_DIR}/test-cache")
    if(ARG_ENV)
      list(APPEND properties ENVIRONMENT ${ARG_ENV})
    endif()
    gtest_discover_tests(${exe} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
  endforeach()
endfunction()

# The SONAME of the shared library `name` (as find_library takes it), for loading it at run time.
function(gvz_soname out name)
  find_library(gvz_lib_${name} NAMES ${name} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${gvz_lib_${name}} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  string(REGEX MATCH "SONAME +([^\n ]+)" found "${dump}")
  if(failed OR NOT found)
    message(FATAL_ERROR "no SONAME in ${gvz_lib_${name}}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The program loads the libraries of exports, of the day-log archive and of the password check when
# it first uses them (app/program/deferred_libraries.cpp); --as-needed drops them from what the
# dynamic loader maps before main().
function(gvz_defer_program_libraries target)
  gvz_soname(gsf gsf-1)
  gvz_soname(gobject gobject-2.0)
  gvz_soname(xlsxwriter xlsxwriter)
  gvz_soname(xcrypt crypt)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/program/deferred_libraries.cpp)
  target_compile_definitions(${target} PRIVATE GVZ_SONAME_GSF="${gsf}" GVZ_SONAME_GOBJECT="${gobject}"
    GVZ_SONAME_XLSXWRITER="${xlsxwriter}" GVZ_SONAME_XCRYPT="${xcrypt}")
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()
