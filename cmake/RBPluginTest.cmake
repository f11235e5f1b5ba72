# rb_add_plugin_test(NAME PLUGIN SOURCES...): a GoogleTest binary NAME that loads PLUGIN into the
# simulated host (RBPlugin::simhost). PLUGIN is a target made by rb_add_plugin, or the path of a
# built plug-in; its path reaches the sources as the macro RB_PLUGIN_PATH. The binary is one CTest
# test: the fixture resets the host before each test, so one process runs all of them.
#
# rb_add_plugin_check(NAME PLUGIN [CALLS call...]): a CTest test NAME that runs the checker,
# plugin-host --check, on PLUGIN, with a --call for each call ('Label("Oslo")'), in order on one
# object. It fails on any fault the checker finds, in the file, at start-up or in a call.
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
  target_link_libraries(${name} PRIVATE RBPlugin::simhost GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE RB_PLUGIN_PATH="${path}")
  if(TARGET ${plugin})
    add_dependencies(${name} ${plugin})
  endif()
  add_test(NAME ${name} COMMAND ${name})
endfunction()

function(rb_add_plugin_check name plugin)
  cmake_parse_arguments(PARSE_ARGV 2 check "" "" "CALLS")
  if(check_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rb_add_plugin_check(${name} ${plugin}): unknown arguments ${check_UNPARSED_ARGUMENTS}; "
      "give the calls after CALLS")
  endif()
  rb_plugin_path(path ${plugin})
  set(calls)
  foreach(call IN LISTS check_CALLS)
    list(APPEND calls --call ${call})
  endforeach()
  add_test(NAME ${name} COMMAND RBPlugin::plugin-host ${path} --check ${calls})
endfunction()
