# Plug-ins run inside a 32-bit x86 Linux host. A build for anything else stops at configure time
# with one line that names the toolchain file, before the compiler fails on every source.
function(rb_require_i386 toolchain)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 4
     AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|x86_64|AMD64)$")
    return()
  endif()
  if(CMAKE_SIZEOF_VOID_P)
    math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  else()
    set(bits "?")
  endif()
  message(FATAL_ERROR "Host plug-ins are 32-bit x86 Linux code, but this build directory is "
    "configured for ${bits}-bit ${CMAKE_SYSTEM_PROCESSOR} ${CMAKE_SYSTEM_NAME}: configure a fresh "
    "build directory with -DCMAKE_TOOLCHAIN_FILE=${toolchain}")
endfunction()
