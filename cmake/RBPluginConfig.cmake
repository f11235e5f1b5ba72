# The author kit for host plug-ins: find_package(RBPlugin 1.0 REQUIRED), then
#   rb_add_plugin(NAME sources...)                a plug-in, NAME.so
#   rb_install_plugin(NAME DESTINATION dir)       installs it stripped of its debug information
#   rb_add_plugin_test(NAME PLUGIN sources...)    its GoogleTest tests on the simulated host
#   rb_add_plugin_check(NAME PLUGIN [CALLS ...] [SET ...] [HOST_VERSION v] [WITHOUT ...] ...)
#                                                 plugin-host --check on it, as a test
#   rb_package_plugin(NAME [FILES ...])           its archive (cpack), packed only when every test passed on it
#   rb_add_plugin_fuzzer(NAME PLUGIN METHOD)      a coverage-guided fuzzer of one method (clang)
# With -DRB_PLUGIN_SANITIZE=ON the plug-ins and their tests are built with AddressSanitizer and
# UBSan, for testing only: nothing is installed or checked from such a build.
# Build with the toolchain file installed beside this one (RBPlugin_TOOLCHAIN): 32-bit x86.
set(RBPlugin_TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/i386.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RBPluginPlatform.cmake)
rb_require_i386(${RBPlugin_TOOLCHAIN})

# A plug-in links as C, so that it needs nothing of the C++ runtime; the binding layer and the
# test kit are C++. A project that named only one of the two gets the other here.
foreach(language C CXX)
  if(NOT CMAKE_${language}_COMPILER_LOADED)
    enable_language(${language})
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/RBPluginTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RBPluginSanitize.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RBPlugin.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RBPluginTest.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RBPluginPackage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RBPluginFuzzer.cmake)
