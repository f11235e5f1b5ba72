# rb_add_plugin_fuzzer(NAME PLUGIN METHOD): NAME, a coverage-guided fuzzer (libFuzzer) of one
# method of PLUGIN, a target made by rb_add_plugin. PLUGIN is built a second time, as NAME_plugin.so,
# with coverage and AddressSanitizer; the program NAME loads that copy into the simulated host as
# the host loads a plug-in, and calls METHOD with each input's bytes decoded to its declared
# argument types (<rbplugin/testkit/fuzz_bytes.h>), checking the calls as plugin-host --fuzz does. A crash,
# a sanitizer's report or a reference left behind ends the run with the input saved as crash-*;
# plugin-host PLUGIN --replay FILE --method METHOD shows that call and its fault.
#   cmake --build build --target NAME && build/NAME -max_total_time=60
# clang only: with another compiler it says so and makes nothing.
set(RB_PLUGIN_FUZZ_DRIVER ${CMAKE_CURRENT_LIST_DIR}/RBPluginFuzzDriver.cpp)

function(rb_add_plugin_fuzzer name plugin method)
  if(ARGN)
    message(FATAL_ERROR "rb_add_plugin_fuzzer(${name} ${plugin} ${method}): unknown arguments ${ARGN}; "
      "it fuzzes one method: give one fuzzer per method")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(STATUS "rb_add_plugin_fuzzer(${name}): libFuzzer comes with clang, and this build compiles C++ "
      "with ${CMAKE_CXX_COMPILER_ID}: no fuzzer made (configure with -DCMAKE_CXX_COMPILER=clang++)")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -print-file-name=libclang_rt.fuzzer-i386.a
    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtime}" OR NOT EXISTS "${runtime}")
    message(STATUS "rb_add_plugin_fuzzer(${name}): clang's 32-bit libFuzzer runtime is not installed "
      "(Debian: libclang-rt-14-dev): no fuzzer made")
    return()
  endif()
  if(NOT TARGET ${plugin})
    message(FATAL_ERROR "rb_add_plugin_fuzzer(${name} ${plugin} ${method}): no target ${plugin}; "
      "make it with rb_add_plugin first")
  endif()

  # The copy has the plug-in's sources, settings and link, read when the build is generated.
  get_target_property(sources ${plugin} SOURCES)
  get_target_property(source_dir ${plugin} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/$]")
  set(copy ${name}_plugin)
  add_library(${copy} SHARED ${sources})
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
    set_property(TARGET ${copy} PROPERTY ${property} "$<TARGET_PROPERTY:${plugin},${property}>")
  endforeach()
  foreach(property LINK_LIBRARIES LINK_DIRECTORIES COMPILE_FEATURES PREFIX LINKER_LANGUAGE CXX_STANDARD
                   C_VISIBILITY_PRESET CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
    get_target_property(value ${plugin} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  # The sanitizer's and the coverage's entries are the fuzzer program's, which carries their
  # runtimes (a plug-in links none) and exports them: the copy is linked with them undefined.
  set_property(TARGET ${copy} PROPERTY LINK_OPTIONS "$<FILTER:$<TARGET_PROPERTY:${plugin},LINK_OPTIONS>,EXCLUDE,no-undefined>")
  target_compile_options(${copy} PRIVATE -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g)

  add_executable(${name} ${RB_PLUGIN_FUZZ_DRIVER})
  target_link_libraries(${name} PRIVATE RBPlugin::testkit)
  target_compile_definitions(${name} PRIVATE RB_PLUGIN_PATH="$<TARGET_FILE:${copy}>" RB_FUZZ_METHOD="${method}")
  target_compile_options(${name} PRIVATE -fsanitize=address)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  add_dependencies(${name} ${copy})
endfunction()
