# rb_add_plugin(NAME SOURCES...): a plug-in for the host, built on the binding layer.
# The result is NAME.so: 32-bit, exporting the whole binding layer and REALPluginMain, needing
# nothing at run time but the C library. The sources define PluginEntry().
#
# rb_install_plugin(NAME DESTINATION dir [COMPONENT component]): installs the plug-in NAME in dir
# (relative to the install prefix, or absolute) as it ships: stripped of its debug information and
# its static symbol table (the dynamic symbols the host reads stay).
#
# With RB_PLUGIN_SANITIZE (RBPluginSanitize.cmake) the plug-in is built with AddressSanitizer and
# UBSan for its tests, and rb_install_plugin refuses to install it.
# Where a host looks for plug-ins is the host's to say: the kit does not guess it.

# The C++ standard of the kit's headers and of every plug-in, for CMake and pkg-config alike.
set(RB_PLUGIN_CXX_STANDARD 20)
# Empty stand-ins for the C++ runtime's libraries, found before the real ones when a plug-in
# links (below).
set(RB_PLUGIN_NO_CXX_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR}/no-cxx-runtime)

function(rb_add_plugin name)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,RBPlugin::rbbinding>")
  target_compile_features(${name} PRIVATE cxx_std_${RB_PLUGIN_CXX_STANDARD})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # Linked as C: a plug-in needs nothing of the C++ runtime, and must not depend on it.
    LINKER_LANGUAGE C)
  target_compile_options(${name} PRIVATE ${RB_PLUGIN_COMPILE_OPTIONS})
  # Without a build type a plug-in is built as released, with its debug information for the
  # tests and a debugger (rb_install_plugin strips it); a build type's own flags rule otherwise.
  if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    target_compile_options(${name} PRIVATE -O2 -g)
  endif()
  # CMake adds the C++ runtime's libraries to a C-linked target that has C++ sources; with
  # --as-needed they stay out of the file until a plug-in uses them, and then the plug-in needs a
  # library that the host does not provide. The stand-ins are found first, so such a plug-in fails
  # to link instead, and the binding layer's link warnings say why. Other targets of the project
  # keep the runtime. (A link option, not a link directory, which CMake would add to the run path.)
  target_link_options(${name} BEFORE PRIVATE -L${RB_PLUGIN_NO_CXX_RUNTIME_DIR})
  target_link_options(${name} PRIVATE ${RB_PLUGIN_LINK_OPTIONS})
  if(RB_PLUGIN_SANITIZE)
    target_compile_options(${name} PRIVATE ${RB_SANITIZE_COMPILE_OPTIONS})
    target_link_options(${name} PRIVATE ${RB_SANITIZE_LINK_OPTIONS})
  endif()
endfunction()

function(rb_install_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 install "" "DESTINATION;COMPONENT" "")
  if(NOT TARGET ${name})
    message(FATAL_ERROR "rb_install_plugin(${name}): no target ${name}; make it with rb_add_plugin first")
  endif()
  if(NOT install_DESTINATION OR install_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rb_install_plugin(${name} ${ARGN}): give the directory as DESTINATION dir: "
      "where a host looks for plug-ins is the host's to say, and the kit does not guess it")
  endif()
  if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "rb_install_plugin(${name}): no strip program found (CMAKE_STRIP); install binutils")
  endif()
  set(component)
  if(install_COMPONENT)
    set(component COMPONENT ${install_COMPONENT})
  endif()
  # A sanitized plug-in needs runtimes that no host has: the install (and a pack) stops here.
  if(RB_PLUGIN_SANITIZE)
    install(CODE "message(FATAL_ERROR \"${name}.so is built with the sanitizers (RB_PLUGIN_SANITIZE), for tests only: \"
      \"install and pack from a build without them\")" ${component})
    return()
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION ${install_DESTINATION} ${component})
  # The installed copy loses its debug information; the one in the build directory keeps it.
  set(file "${install_DESTINATION}/$<TARGET_FILE_NAME:${name}>")
  if(NOT IS_ABSOLUTE ${install_DESTINATION})
    set(file "\${CMAKE_INSTALL_PREFIX}/${file}")
  endif()
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}${file}\" COMMAND_ERROR_IS_FATAL ANY)"
    ${component})
endfunction()

set(RB_PLUGIN_CXX_OPTIONS -fno-exceptions -fno-rtti)  # for C++ sources only
set(RB_PLUGIN_COMPILE_OPTIONS
  $<$<COMPILE_LANGUAGE:CXX>:${RB_PLUGIN_CXX_OPTIONS}> -fno-asynchronous-unwind-tables -fno-stack-protector
  -Wall -Wextra -Werror=return-type
  # The debug information names sources and the build directory relative to the project, so that
  # builds from different directories give the same file (the build id included). The build
  # directory comes last: it may lie inside the sources, and the last matching map wins.
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
set(RB_PLUGIN_LINK_OPTIONS
  # No start files: the host runs nothing of a plug-in but REALPluginMain. -Bsymbolic binds the
  # plug-in's own functions and data to itself, which also spares the loader their look-ups.
  -nostartfiles -static-libgcc -Wl,--as-needed -Wl,-Bsymbolic -Wl,--no-undefined -Wl,-z,noexecstack
  # Both hash tables, for loaders older than the GNU one.
  -Wl,--hash-style=both)
