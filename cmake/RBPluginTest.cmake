# rb_add_plugin_test(NAME PLUGIN SOURCES...): a GoogleTest binary NAME that loads PLUGIN into the
# simulated host (RBPlugin::testkit). PLUGIN is a target made by rb_add_plugin, or the path of a
# built plug-in; its path reaches the sources as the macro RB_PLUGIN_PATH. The binary is one CTest
# test: the fixture resets the host before each test, so one process runs all of them.
# With RB_PLUGIN_SANITIZE the binary is built with AddressSanitizer and UBSan as the plug-in is
# (rb_add_plugin): a sanitizer's report in a test fails it, naming the report's top frame.
#
# rb_add_plugin_check(NAME PLUGIN [CALLS call...] [SET PROPERTY=VALUE...] [HOST_VERSION v]
#                     [WITHOUT entry...] [TIME_LIMIT seconds] [STRICT] [JUNIT file]
#                     [FUZZ] [RUNS n] [SEED s] [METHODS name...]):
# a CTest test NAME that runs the checker, plugin-host --check, on PLUGIN, with a --call for each
# call ('Label("Oslo")'), in order on one object, and the checker's other options: --set,
# --host-version, --without, --time-limit, --strict, --junit (a relative file is taken from the
# build directory). With FUZZ the test runs plugin-host --fuzz instead, which makes its own calls
# (so no CALLS or JUNIT), with --runs, --seed and a --method for each name. It fails on any
# fault the checker finds, in the file, at start-up or in a call. With RB_PLUGIN_SANITIZE it adds
# no test: the checker judges the file as it ships, and a sanitized one does not.
#
# GoogleTest is built from source, with this build's flags (32-bit), once per project: by default
# from Debian's googletest package, or from RB_GTEST_SOURCE_DIR.
set(RB_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built with the tests")

# Testing is enabled in the directory that finds the package (inside a function it would not
# be): ctest finds the tests there and below, so find the package in the top directory.
enable_testing()

# The path of PLUGIN: a target's file, or a path from the current build directory.
function(rb_plugin_path variable plugin)
  if(TARGET ${plugin})
    set(${variable} $<TARGET_FILE:${plugin}> PARENT_SCOPE)
  else()
    get_filename_component(path ${plugin} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    set(${variable} ${path} PARENT_SCOPE)
  endif()
endfunction()

function(rb_add_plugin_test name plugin)
  if(NOT ARGN)
    message(FATAL_ERROR "rb_add_plugin_test(${name} ${plugin}): no test sources given")
  endif()
  if(NOT TARGET GTest::gtest_main)
    if(NOT EXISTS ${RB_GTEST_SOURCE_DIR}/CMakeLists.txt)
      message(FATAL_ERROR "rb_add_plugin_test needs the GoogleTest sources, which are not in "
        "${RB_GTEST_SOURCE_DIR}: install Debian's googletest package, or set RB_GTEST_SOURCE_DIR")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${RB_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()

  rb_plugin_path(path ${plugin})
  add_executable(${name} ${ARGN})
  # The plug-in is loaded by path, as the host loads it; the test binary does not link it.
  target_link_libraries(${name} PRIVATE RBPlugin::testkit GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE RB_PLUGIN_PATH="${path}")
  if(TARGET ${plugin})
    add_dependencies(${name} ${plugin})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(RB_PLUGIN_SANITIZE)
    target_compile_options(${name} PRIVATE ${RB_SANITIZE_COMPILE_OPTIONS})
    target_link_options(${name} PRIVATE ${RB_SANITIZE_LINK_OPTIONS})
    # UBSan's report shows the stack too, as AddressSanitizer's does; the author's own options,
    # after this one, win.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "UBSAN_OPTIONS=string_prepend:print_stacktrace=1:")
  endif()
endfunction()

function(rb_add_plugin_check name plugin)
  if(RB_PLUGIN_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 check "STRICT;FUZZ" "HOST_VERSION;TIME_LIMIT;JUNIT;RUNS;SEED"
    "CALLS;SET;WITHOUT;METHODS")
  if(check_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rb_add_plugin_check(${name} ${plugin}): unknown arguments ${check_UNPARSED_ARGUMENTS}; "
      "give the calls after CALLS, properties after SET, entries after WITHOUT")
  endif()
  rb_plugin_path(path ${plugin})
  set(options)
  # Each keyword becomes the checker's option of the same meaning, once per value.
  foreach(pair CALLS:--call SET:--set WITHOUT:--without METHODS:--method
               HOST_VERSION:--host-version TIME_LIMIT:--time-limit RUNS:--runs SEED:--seed)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 keyword)
    list(GET pair 1 option)
    foreach(value IN LISTS check_${keyword})
      list(APPEND options ${option} ${value})
    endforeach()
  endforeach()
  if(check_STRICT)
    list(APPEND options --strict)
  endif()
  # A fuzz run makes its own calls, and is no --check.
  set(mode --check)
  if(check_FUZZ)
    if(check_CALLS OR check_JUNIT)
      message(FATAL_ERROR "rb_add_plugin_check(${name} ${plugin}): FUZZ makes its own calls; it takes no CALLS or JUNIT")
    endif()
    set(mode --fuzz)
  endif()
  if(check_JUNIT)
    get_filename_component(junit ${check_JUNIT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND options --junit ${junit})
  endif()
  add_test(NAME ${name} COMMAND RBPlugin::plugin-host ${path} ${mode} ${options})
endfunction()
