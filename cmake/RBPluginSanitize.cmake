# The flags of a build under AddressSanitizer and UBSan (32-bit), for the project's own sanitizer
# presets and for an author's (RB_PLUGIN_SANITIZE): RB_SANITIZE_COMPILE_OPTIONS and
# RB_SANITIZE_LINK_OPTIONS, for the plug-ins and for the programs that load them alike (a program
# that loads a sanitized plug-in must have the runtime loaded first).
set(RB_SANITIZE_COMPILE_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(RB_SANITIZE_LINK_OPTIONS -fsanitize=address,undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang's sanitizers, made to work on the plug-in: its check of calls through function
  # pointers needs the C++ runtime's type information, which a plug-in does not link; its
  # check of a missing return puts code into the naked trampolines, with a GOT pointer set up
  # in %ebx that the caller then finds clobbered; and it links the sanitizer runtime into
  # executables only, where a plug-in linked with --no-undefined needs the shared one.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-i386.so
    OUTPUT_VARIABLE RB_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(RB_ASAN_RUNTIME_DIR ${RB_ASAN_RUNTIME} DIRECTORY)
  list(APPEND RB_SANITIZE_COMPILE_OPTIONS -fno-sanitize=function,return)
  list(APPEND RB_SANITIZE_LINK_OPTIONS -shared-libasan -Wl,-rpath,${RB_ASAN_RUNTIME_DIR})
endif()

# An author's build for testing only (the template's `sanitize` preset): rb_add_plugin and
# rb_add_plugin_test build with the flags above. Such a plug-in needs the sanitizers' runtimes,
# which no host has, so it is never installed, packed or checked as a shipped file.
option(RB_PLUGIN_SANITIZE "Build the plug-ins and their tests with AddressSanitizer and UBSan, for testing only" OFF)
