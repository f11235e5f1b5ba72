# The test that rb_package_plugin's README option adds: the README and the plug-in say the same.
# Every class, method and global method the plug-in registers (as plugin-host shows them) is
# named in the README, its declaration written as registered, between backquotes; and every
# declaration the README writes so is one the plug-in registers. A README packed beside the
# plug-in must not describe methods it no longer has.
# cmake -DRB_README_CHECKER=plugin-host -DRB_README_PLUGIN=NAME.so -DRB_README=README.md -P RBPluginReadme.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND "${RB_README_CHECKER}" "${RB_README_PLUGIN}"
  OUTPUT_VARIABLE shown ERROR_VARIABLE shown RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "plugin-host could not show what ${RB_README_PLUGIN} registers:\n${shown}")
endif()
get_filename_component(readme_name "${RB_README}" NAME)
get_filename_component(plugin_name "${RB_README_PLUGIN}" NAME)

string(REPLACE ";" "\\;" shown "${shown}")
string(REPLACE "\n" ";" lines "${shown}")
set(registered)
set(classes)
foreach(line IN LISTS lines)
  if(line MATCHES "^    method (.*)  flags ")
    list(APPEND registered "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  global method (.*)  flags ")
    list(APPEND registered "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  (class|extension of class) \"(.*)\"$")
    list(APPEND classes "${CMAKE_MATCH_2}")
  endif()
endforeach()

file(READ "${RB_README}" readme)
string(REPLACE ";" "\\;" readme "${readme}")
# The README's declarations: between backquotes, a name and its parameters, each "name as type",
# with a result type or at least one parameter (`PluginEntry()` is a function, not a method).
set(word "[A-Za-z_][A-Za-z0-9_.]*")
set(parameters "${word} as ${word}(, ${word} as ${word})*")
string(REGEX MATCHALL "`${word}\\((${parameters}\\)( as ${word})?|(${parameters})?\\) as ${word})`" written "${readme}")
list(TRANSFORM written REPLACE "^`(.*)`$" "\\1")

set(disagreements 0)
foreach(class IN LISTS classes)
  string(FIND "${readme}" "`${class}`" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${readme_name} does not name the class `${class}`, which ${plugin_name} registers")
    math(EXPR disagreements "${disagreements} + 1")
  endif()
endforeach()
foreach(declaration IN LISTS registered)
  string(FIND "${readme}" "`${declaration}`" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${readme_name} does not write `${declaration}`, which ${plugin_name} registers")
    math(EXPR disagreements "${disagreements} + 1")
  endif()
endforeach()
foreach(declaration IN LISTS written)
  if(NOT declaration IN_LIST registered)
    message(SEND_ERROR "${readme_name} writes `${declaration}`, which ${plugin_name} does not register")
    math(EXPR disagreements "${disagreements} + 1")
  endif()
endforeach()
if(disagreements EQUAL 0)
  list(LENGTH registered count)
  message(STATUS "${readme_name} names every one of the ${count} methods ${plugin_name} registers, and no other")
endif()
