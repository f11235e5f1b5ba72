# What `cmake --install` puts in the author kit, and how `cpack` packs it (.tar.gz and .deb):
# headers, the binding layer and the simulated host as static libraries, the CMake package with
# its version file, a pkg-config file, plugin-host in bin/, and the guide.
include(CMakePackageConfigHelpers)
set(RB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/RBPlugin)

install(TARGETS rbbinding EXPORT RBPluginTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The public headers, as they lie in library/include: <rb_plugin.h> and <rbplugin/...>. The
# mechanism and the fallbacks stay inside the library.
install(DIRECTORY library/include/ DESTINATION include PATTERN "*.in" EXCLUDE)
# docs/ generates the reference from these, in this order, as an author includes them.
set(RB_PUBLIC_HEADERS rb_plugin.h rbplugin/contract.h rbplugin/wrappers.h rbplugin/records.h rbplugin/type_words.h
  rbplugin/name_argument.h rbplugin/method_records.h rbplugin/console_flags.h rbplugin/registration.h
  rbplugin/strings.h rbplugin/exceptions.h rbplugin/debug_log.h rbplugin/memory_block.h
  rbplugin/arrays.h)
install(FILES ${RB_GENERATED_INCLUDE_DIR}/rbplugin/version.h DESTINATION include/rbplugin)
# This library's own plug-in, stripped as an author's is: in a directory of its own, where no
# loader looks for libraries, for whoever deploys it to copy into a host's plug-in folder.
rb_install_plugin(RotatedText DESTINATION ${CMAKE_INSTALL_LIBDIR}/rbplugin)

install(EXPORT RBPluginTargets NAMESPACE RBPlugin:: DESTINATION ${RB_CMAKE_DIR})
# Same major version, compatible. Not tied to the configuring project's pointer size, so that a
# 64-bit configure finds the package and hears from it which toolchain file to use.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/RBPluginConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES cmake/RBPluginConfig.cmake ${CMAKE_BINARY_DIR}/RBPluginConfigVersion.cmake
  cmake/RBPlugin.cmake cmake/RBPluginSanitize.cmake cmake/RBPluginTest.cmake cmake/RBPluginPlatform.cmake cmake/i386.cmake
  DESTINATION ${RB_CMAKE_DIR})
install(DIRECTORY cmake/no-cxx-runtime DESTINATION ${RB_CMAKE_DIR})
# What an author's machine needs, as one command: install-deps --author.
install(PROGRAMS scripts/install-deps DESTINATION ${CMAKE_INSTALL_DATADIR}/rbplugin)
install(FILES cmake/RBPluginFuzzer.cmake cmake/RBPluginFuzzDriver.cpp cmake/RBPluginPackage.cmake cmake/RBPluginPackGate.cmake
  cmake/RBPluginReadme.cmake DESTINATION ${RB_CMAKE_DIR})

# pkg-config, for authors who build with make. Found relative to itself, so the unpacked
# .tar.gz works wherever it lies.
file(RELATIVE_PATH RB_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" RB_PC_PREFIX ${RB_PC_PREFIX})
# make compiles C++ with these: the C++-only options plainly, the others without this build's paths.
string(GENEX_STRIP "${RB_PLUGIN_CXX_OPTIONS};${RB_PLUGIN_COMPILE_OPTIONS}" RB_PC_COMPILE_OPTIONS)
list(FILTER RB_PC_COMPILE_OPTIONS EXCLUDE REGEX "prefix-map")
list(JOIN RB_PC_COMPILE_OPTIONS " " RB_PC_COMPILE_OPTIONS)
list(JOIN RB_PLUGIN_LINK_OPTIONS " " RB_PC_LINK_OPTIONS)
configure_file(cmake/rbplugin.pc.in ${CMAKE_BINARY_DIR}/rbplugin.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/rbplugin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_PACKAGE_NAME rbplugin-kit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Author kit for RB host plug-ins: binding layer, test kit, checker")
set(CPACK_PACKAGE_CONTACT "RotatedText maintainers")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# The kit builds 32-bit plug-ins on an x86-64 Debian machine with the multilib compilers.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# The template's presets need CMake 3.25; the install rule strips with binutils; CMake drives make.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "g++-multilib, binutils, make, cmake (>= 3.25), googletest, pkgconf | pkg-config")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
