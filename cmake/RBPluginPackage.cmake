# rb_package_plugin(NAME [README file] [FILES file...]): the archive of the plug-in NAME that cpack
# makes, build/packages/NAME-VERSION.tar.gz: NAME.so stripped of its debug information, the README
# and the FILES, and check-report.txt. The README comes with a test of its own, NAME_readme: it
# fails unless the README writes every class and declaration the plug-in registers, and no other.
# Packing is gated on the build's whole test run: cpack runs every test of the
# build (ctest: the rb_add_plugin_test binaries, every rb_add_plugin_check and its fuzz runs, any
# other test) on the built NAME.so, and packs only when each passed and the file packed is that
# very file, stripped. Else it stops with one line naming the failing tests, and leaves no archive.
# The report names the file's digest, each test passed, and the checker's verdict on the packed
# bytes; the same file gives the same report, and the same archive.
# It includes CPack, once per project: call it after the project's tests are declared.
set(RB_PLUGIN_PACK_GATE ${CMAKE_CURRENT_LIST_DIR}/RBPluginPackGate.cmake)
set(RB_PLUGIN_README_CHECK ${CMAKE_CURRENT_LIST_DIR}/RBPluginReadme.cmake)

function(rb_package_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 package "" "README" "FILES")
  if(package_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rb_package_plugin(${name}): unknown arguments ${package_UNPARSED_ARGUMENTS}; "
      "give the README after README and the other files to pack beside the plug-in after FILES")
  endif()
  rb_install_plugin(${name} DESTINATION .)
  # A sanitized build is never packed, and the checker that reads the README's plug-in judges the
  # file as it ships: that build has no README test.
  if(package_README AND NOT RB_PLUGIN_SANITIZE)
    get_filename_component(readme ${package_README} ABSOLUTE)
    add_test(NAME ${name}_readme COMMAND ${CMAKE_COMMAND} -DRB_README_CHECKER=$<TARGET_FILE:RBPlugin::plugin-host>
      -DRB_README_PLUGIN=$<TARGET_FILE:${name}> -DRB_README=${readme} -P ${RB_PLUGIN_README_CHECK})
  endif()
  if(package_README OR package_FILES)
    install(FILES ${package_README} ${package_FILES} DESTINATION .)
  endif()

  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME ${name}-${PROJECT_VERSION})
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  # The gate runs last, on what the rules above staged, with what it needs set at configure time.
  install(CODE "
    set(RB_PACK_PLUGIN [==[$<TARGET_FILE_NAME:${name}>]==])
    set(RB_PACK_BUILT [==[$<TARGET_FILE:${name}>]==])
    set(RB_PACK_BUILD_DIR [==[${CMAKE_BINARY_DIR}]==])
    set(RB_PACK_ARCHIVE [==[${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.tar.gz]==])
    set(RB_PACK_CTEST [==[${CMAKE_CTEST_COMMAND}]==])
    set(RB_PACK_STRIP [==[${CMAKE_STRIP}]==])
    set(RB_PACK_CHECKER [==[$<TARGET_FILE:RBPlugin::plugin-host>]==])
    include([==[${RB_PLUGIN_PACK_GATE}]==])")
  include(CPack)
endfunction()
