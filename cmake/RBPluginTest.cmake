# rb_add_plugin_test(NAME PLUGIN SOURCES...): a GoogleTest binary NAME that loads PLUGIN into the
# simulated host (RBPlugin::simhost). PLUGIN is a target made by rb_add_plugin, or the path of a
# built plug-in; its path reaches the sources as the macro RB_PLUGIN_PATH. The binary is one CTest
# test: the fixture resets the host before each test, so one process runs all of them.
#
# GoogleTest is built from source, with this build's flags (32-bit), once per project: by default
# from Debian's googletest package, or from RB_GTEST_SOURCE_DIR.
set(RB_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built with the tests")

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

  if(TARGET ${plugin})
    set(path $<TARGET_FILE:${plugin}>)
  else()
    get_filename_component(path ${plugin} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_executable(${name} ${ARGN})
  # The plug-in is loaded by path, as the host loads it; the test binary does not link it.
  target_link_libraries(${name} PRIVATE RBPlugin::simhost GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE RB_PLUGIN_PATH="${path}")
  if(TARGET ${plugin})
    add_dependencies(${name} ${plugin})
  endif()
  enable_testing()
  add_test(NAME ${name} COMMAND ${name})
endfunction()
