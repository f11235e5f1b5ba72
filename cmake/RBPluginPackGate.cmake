# The gate of rb_package_plugin, run by the install step of cpack after the plug-in and its files
# are staged: the build's whole test run, on the built file, then the checker's report on the
# packed copy. Any refusal is one line; the archive of an earlier pack is gone by then.
# Set by rb_package_plugin: RB_PACK_PLUGIN (file name), RB_PACK_BUILT (the built file),
# RB_PACK_BUILD_DIR, RB_PACK_ARCHIVE, RB_PACK_CTEST, RB_PACK_STRIP, RB_PACK_CHECKER.
file(REMOVE "${RB_PACK_ARCHIVE}")
set(staged "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# refuse(WHY): the pack stops with one line, unwrapped (CMake keeps a line that starts with a space).
macro(refuse why)
  message(FATAL_ERROR " ${RB_PACK_PLUGIN} is not packed: ${why}")
endmacro()
# A test that packs would run the gate again, and so on without end.
if(DEFINED ENV{RB_PACK_GATE})
  refuse("packing from inside the test run of a pack")
endif()
set(ENV{RB_PACK_GATE} 1)

# The gate's files, in the build tree, kept until the next pack for whoever wants to see why.
set(gate "${RB_PACK_BUILD_DIR}/pack-check")
file(REMOVE_RECURSE "${gate}")
file(MAKE_DIRECTORY "${gate}/packed")

# The whole test run, now: no earlier run can stand in for it, and a file rebuilt since is
# caught by its digest, taken before and after.
file(SHA256 "${RB_PACK_BUILT}" tested)
execute_process(COMMAND "${RB_PACK_CTEST}" --test-dir "${RB_PACK_BUILD_DIR}" --no-tests=error
    --output-on-failure --output-junit "${gate}/tests.xml"
  OUTPUT_FILE "${gate}/tests.log" ERROR_FILE "${gate}/tests.log" RESULT_VARIABLE run_status)
file(SHA256 "${RB_PACK_BUILT}" after_run)
if(NOT after_run STREQUAL tested)
  refuse("${RB_PACK_BUILT} changed while its tests ran")
endif()

set(passed)
set(failed)
if(EXISTS "${gate}/tests.xml")
  file(READ "${gate}/tests.xml" junit)
  string(REGEX MATCHALL "<testcase name=\"[^\"]*\"[^>]* status=\"[a-z]*\"" cases "${junit}")
  foreach(case IN LISTS cases)
    string(REGEX REPLACE "^<testcase name=\"([^\"]*)\".* status=\"([a-z]*)\"$" "\\1;\\2" case "${case}")
    list(GET case 0 test)
    list(GET case 1 status)
    # Not STREQUAL: under the install script's old policies a quoted "run" is read as a variable.
    if(status MATCHES "^run$")
      list(APPEND passed "${test}")
    else()
      list(APPEND failed "${test}")
    endif()
  endforeach()
endif()
if(failed)
  list(LENGTH failed count)
  list(JOIN failed ", " failed)
  if(count EQUAL 1)
    refuse("the test ${failed} failed on it (the run: ${gate}/tests.log)")
  endif()
  refuse("the tests ${failed} failed on it (the run: ${gate}/tests.log)")
endif()
if(NOT run_status EQUAL 0 OR NOT passed)
  refuse("the build's test run did not pass (the run: ${gate}/tests.log)")
endif()

# The staged file must be the tested one, stripped as rb_install_plugin strips it.
file(COPY_FILE "${RB_PACK_BUILT}" "${gate}/tested.so")
file(SHA256 "${gate}/tested.so" copied)
execute_process(COMMAND "${RB_PACK_STRIP}" --strip-unneeded "${gate}/tested.so" COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 "${gate}/tested.so" tested_stripped)
file(SHA256 "${staged}/${RB_PACK_PLUGIN}" packed)
if(NOT copied STREQUAL tested OR NOT packed STREQUAL tested_stripped)
  refuse("the file staged is not the file tested (${RB_PACK_BUILT} was rebuilt since)")
endif()

# The checker on a copy of the packed bytes, in a directory of its own: what the plug-in writes
# where it runs, a file named like itself too, stays out of the archive.
file(COPY_FILE "${staged}/${RB_PACK_PLUGIN}" "${gate}/packed/${RB_PACK_PLUGIN}")
execute_process(COMMAND "${RB_PACK_CHECKER}" "packed/${RB_PACK_PLUGIN}" --check
  WORKING_DIRECTORY "${gate}" OUTPUT_VARIABLE check ERROR_VARIABLE check RESULT_VARIABLE status)
file(SHA256 "${gate}/packed/${RB_PACK_PLUGIN}" after_check)
if(NOT status EQUAL 0)
  file(WRITE "${gate}/check.log" "${check}")
  refuse("the checker found a fault in the packed file (its report: ${gate}/check.log)")
endif()
if(NOT after_check STREQUAL packed)
  refuse("it changed its own file while it was checked")
endif()

list(SORT passed)
list(TRANSFORM passed PREPEND "passed: ")
list(JOIN passed "\n" passed)
file(WRITE "${staged}/check-report.txt" "${RB_PACK_PLUGIN} sha256 ${packed}\n"
  "tested: the build's ${RB_PACK_PLUGIN} (sha256 ${tested}), stripped to this file\n"
  "${passed}\n${check}")
# Two packs of the same files make the same archive: every member gets one time, and so does the
# gzip header, which cpack (in this process, after this step) writes from SOURCE_DATE_EPOCH.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} 0)
endif()
set(epoch $ENV{SOURCE_DATE_EPOCH})
file(GLOB members "${staged}/*")
execute_process(COMMAND touch -h -d "@${epoch}" ${members} COMMAND_ERROR_IS_FATAL ANY)
