# The binding layer for host plug-ins: find_package(RBPlugin), then rb_add_plugin(NAME sources...).
# Build with the toolchain file installed beside this one (RBPlugin_TOOLCHAIN): 32-bit x86.
include(${CMAKE_CURRENT_LIST_DIR}/RBPluginTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RBPlugin.cmake)
set(RBPlugin_TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/i386.cmake)
