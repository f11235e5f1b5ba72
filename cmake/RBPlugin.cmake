# rb_add_plugin(NAME SOURCES...): a plug-in for the host, built on the binding layer.
# The result is NAME.so: 32-bit, exporting the whole binding layer and REALPluginMain, needing
# nothing at run time but the C library. The sources define PluginEntry().
function(rb_add_plugin name)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,RBPlugin::rbbinding>")
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # Linked as C: a plug-in needs nothing of the C++ runtime, and must not depend on it.
    LINKER_LANGUAGE C)
  target_compile_options(${name} PRIVATE ${RB_PLUGIN_COMPILE_OPTIONS})
  target_link_options(${name} PRIVATE ${RB_PLUGIN_LINK_OPTIONS})
endfunction()

set(RB_PLUGIN_CXX_OPTIONS -fno-exceptions -fno-rtti)  # for C++ sources only
set(RB_PLUGIN_COMPILE_OPTIONS
  -O2 $<$<COMPILE_LANGUAGE:CXX>:${RB_PLUGIN_CXX_OPTIONS}> -fno-asynchronous-unwind-tables -fno-stack-protector
  -Wall -Wextra -Werror=return-type
  # The debug information names sources and the build directory relative to the project, so that
  # builds from different directories give the same file (the build id included). The build
  # directory comes last: it may lie inside the sources, and the last matching map wins.
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
# CMake adds the C++ runtime's libraries to a C-linked target that has C++ sources; with
# --as-needed they stay out of the file until a plug-in uses them, and then the plug-in needs a
# library that the host does not provide. Without them such a plug-in fails to link instead.
# (Programs link as C++, through the compiler driver, and are not affected.)
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
set(RB_PLUGIN_LINK_OPTIONS
  # No start files: the host runs nothing of a plug-in but REALPluginMain. -Bsymbolic binds the
  # plug-in's own functions and data to itself, which also spares the loader their look-ups.
  -nostartfiles -static-libgcc -Wl,--as-needed -Wl,-Bsymbolic -Wl,--no-undefined -Wl,-z,noexecstack
  # Both hash tables, for loaders older than the GNU one.
  -Wl,--hash-style=both)
