#!/usr/bin/env bash
# plugin-host --check, run as a plug-in author's CI runs it: a clean plug-in exits 0, and each
# planted fault (tests/plugins) gives its line and exit status 1. The static checks look at the
# release artifact, so a sanitizer build (whose plug-ins need the sanitizer runtimes) skips this.
# Usage: check_test.sh PLUGIN_HOST PLUGIN TEST_PLUGINS_DIR
set -u
host=$1 plugin=$2 plugins=$3
. "$(dirname "$0")/../lib/expect.sh"
draw=(--call 'DrawRotatedTextZQX(45, "Hello", 10, 20)')

check() {  # check STATUS PATTERN -- PLUGIN ARGS...: plugin-host --check, its exit status and a line
  local status=$1 pattern=$2; shift 3
  local summary
  run "$host" --check "$@"
  summary=$([ "$status" -eq 0 ] && echo '^check: clean$' || echo '^check: [1-9][0-9]* fault\(s\)$')
  [ "$rc" -eq "$status" ] && has "$pattern" && has "$summary" ||
    failed "plugin-host --check $* (exit $rc, wanted $status, output lacks /$pattern/ or /$summary/):" "$out"
}

check 0 '^newest C-library version asked for: GLIBC_2.0$' -- "$plugin" "${draw[@]}"
check 0 '^result as string: "Hello, Ann"' -- "$plugins/Greeter.so" --call 'Greet("Ann")' --call 'Myself()' --call 'Echo("x")'
check 0 '^result as string: nil$' -- "$plugins/Greeter.so" --call 'Nobody()'
# A nil string argument reaches the method as no string at all, and comes back as nil, not "".
check 0 '^  REALLockString\(nil\)$' -- "$plugins/Greeter.so" --call 'Echo(nil)'
check 0 '^result as string: nil$' -- "$plugins/Greeter.so" --call 'Echo(nil)'
check 0 '^result as string: "" \(the host' -- "$plugins/Greeter.so" --call 'Echo("")'
check 0 '^note: start-up: the host lacks RegisterPluginVersion' -- "$plugins/Greeter.so" --without RegisterPluginVersion
check 0 '^note: class 1 "Greeter", second-table method 1 "Greetings\(\) as integer": flags 0x100 hold bits 0x100 that the interface does not name' -- "$plugins/greeter_unnamed_flag.so"
check 1 '^fault: after Greet: String#[0-9]+ "a string nobody unlocks" still has 1 reference\(s\) outside the host, taken at .*, from greeter\.cpp:[0-9]+ in \(anonymous namespace\)::Greet\(REALobjectStruct\*, REALstringStruct\*\)$' -- "$plugins/greeter_leak.so" --call 'Greet("Ann")'
check 1 '^fault: after Echo: String#[0-9]+ "Ann" returned by Echo without the reference its caller takes over$' -- "$plugins/greeter_unlocked_return.so" --call 'Echo("Ann")'
check 1 '^fault: class 1 "Greeter", second-table method [2-5]: ' -- "$plugins/greeter_count_past_table.so"
check 1 '^fault: class 1 "Greeter": the second method table at 0x[0-9a-f]+ \(100000 entries, 1600000 bytes\) is not inside the plug-in.s memory$' -- "$plugins/greeter_count_past_memory.so"
check 1 '^fault: class 1 "Greeter": null property table with a count of 2$' -- "$plugins/greeter_null_table.so"
check 1 '^fault: class 1 "Greeter", method 3 "Add\(a as integer, b as integer\) as integer": function 0x[0-9a-f]+ is outside the plug-in.s code$' -- "$plugins/greeter_function_in_data.so"
check 1 '^fault: class 1 "": empty class name$' -- "$plugins/greeter_empty_class_name.so"
check 1 '^fault: class 1: null class name$' -- "$plugins/greeter_null_class_name.so"
check 1 '^fault: class 1 "Greeter", second-table method 2: declaration at 0x746e7552 is not text inside the plug-in.s memory$' -- "$plugins/greeter_count_past_table.so"
check 1 '^fault: class 1 "Greeter", method 1 "Greet\(name as strin": declaration does not parse: column 20: ' -- "$plugins/greeter_bad_declaration.so"
# A --set value for a property the object lacks becomes a string property, and one nobody reads
# is a fault.
check 1 '^note: --set Title=Hello: neither Boolean nor integer, so Title becomes a string$' -- "$plugins/Greeter.so" --set Title=Hello --call 'Greet("Ann")'
# On records with faults no call is made: what they point to may not be there.
run "$host" --check "$plugins/greeter_empty_class_name.so" --call 'Greet("Ann")'
[ $rc -eq 1 ] && has '^note: the calls are not made: the records have faults$' && ! has '^calling ' ||
  failed "--check --call on records with faults (exit $rc), wanted the note and no call made" "$out"
# Declarations in other forms: the kit calls those it reads and notes the others, which --strict
# makes faults, as it does every note; the calls still run.
forms=$plugins/greeter_host_forms.so
check 0 '^result as integer: 5$' -- "$forms" --call 'Sum(2, 3)'
check 0 '^result as Greeter: Greeter#1 \(the host.s now\)$' -- "$forms" --call 'Mine()'
check 0 '^note: class 1 "Greeter", method 16 "Count\(ByRef n as int64\) as int64": the kit cannot call this method: parameter 1 "ByRef n as int64" has words before its name$' -- "$forms"
check 0 '^note: class 1 "Greeter", method 19 "Pointer\(p as Ptr\) as boolean": the kit cannot call this method: parameter 1 "p as Ptr" has the type Ptr, ' -- "$forms"
check 1 '^fault: class 1 "Greeter", method 17 "Plus\(a as integer, b as integer = 1\) as integer": the kit cannot call this method: parameter 2 "b as integer = 1" has a default value$' -- --strict "$forms"
check 1 '^check: 4 fault\(s\)$' -- --strict "$forms"
check 1 '^result as integer: 5$' -- --strict "$forms" --call 'Sum(2, 3)'
check 1 '^fault: class 1 "Greeter", second-table method 1 "Greetings\(\) as integer": flags 0x100 hold bits 0x100 ' -- --strict "$plugins/greeter_unnamed_flag.so"
check 1 '^fault: start-up: the host lacks RegisterPluginVersion' -- "$plugins/Greeter.so" --strict --without RegisterPluginVersion
check 0 '^check: clean$' -- --strict "$plugins/Greeter.so" --call 'Greet("Ann")'
# A call the check cannot make is a fault of its own, and the report still ends in its summary.
check 1 '^fault: class 1 "Greeter", method 16 "Count\(ByRef n as int64\) as int64": the kit cannot call this method: ' -- "$forms" --call 'Count(1)' --call 'Greet("Ann")'
check 1 '^fault: the plug-in registered no method Nope' -- "$plugins/Greeter.so" --call 'Nope()' --call 'Greet("Ann")'
check 1 '^fault: Add takes 2 argument\(s\); got 1$' -- "$plugins/Greeter.so" --call 'Add(1)'
check 1 '^fault: argument 1 of Greet \(name as string\): ' -- "$plugins/Greeter.so" --call 'Greet(1)'
run "$host" "$forms" --call 'Count(1)'
[ "$rc" -eq 1 ] && grep -q '^plugin-host: class 1 "Greeter", method 16 "Count(ByRef n as int64) as int64": the kit cannot call this method: ' <<<"$out" ||
  failed "a --call of a method the kit cannot call (exit $rc, wanted 1 and its note):" "$out"
check 1 '^fault: class 1 "Greeter": interface version 3, not 9$' -- "$plugins/greeter_record_version_3.so"
check 1 '^fault: needs libstdc\+\+\.so\.6, the C\+\+ runtime' -- "$plugins/greeter_needs_cxx_runtime.so"
check 1 '^fault: asks for an executable stack' -- "$plugins/greeter_executable_stack.so"
check 1 '^fault: has text relocations' -- "$plugins/greeter_text_relocations.so"
check 1 '^fault: exports no REALPluginMain' -- "$plugins/not_a_plugin.so"
# Of a version of its own: found as the file's default version, passed over as a hidden one.
check 1 '^fault: start-up: no interface version reported$' -- "$plugins/entry_of_the_default_version.so"
check 1 '^fault: exports no REALPluginMain' -- "$plugins/entry_of_a_hidden_version.so"
check 1 '^fault: exports REALPluginMain only under its C\+\+ name _Z14REALPluginMainPFPvPKcE; the host looks for the plain name' -- "$plugins/entry_point_cxx_name.so"
check 1 '^fault: start-up: reported interface version 8, not 9$' -- "$plugins/reports_version_8.so"
check 1 '^fault: start-up: no interface version reported$' -- "$plugins/reports_no_version.so"
check 1 '^fault: /bin/sh: not a 32-bit ELF file' -- /bin/sh
check 1 '^fault: class 1 "Greeter": the second method table at 0x[0-9a-f]+ \(268435457 entries, 4294967312 bytes\) is not inside the plug-in.s memory$' -- "$plugins/greeter_count_wraps.so"
check 1 '^fault: class 1 "Greeter": the second method table at 0x[0-9a-f]+ \(1 entries, 16 bytes\) cannot be read now \(unmapped or protected\)$' -- "$plugins/greeter_unreadable_table.so"
check 1 '^fault: class 1: class name at 0x[0-9a-f]+ runs into memory that cannot be read now \(unmapped or protected\)$' -- "$plugins/greeter_unmapped_name.so"
check 1 '^fault: class 2: registered a null record$' -- "$plugins/greeter_null_class_record.so"
check 1 '^fault: after TotalGreetings: class 2 "Latecomer": interface version 3, not 9$' -- "$plugins/greeter_register_in_call.so" --call 'TotalGreetings()'
check 1 '^fault: class 2 "Greeter": registered again: the record of class 1$' -- "$plugins/greeter_registered_twice.so"
check 1 '^fault: class 2 "Greeter": a second class of this name, after class 1$' -- "$plugins/greeter_same_class_name.so"
check 0 '^note: class extension 2 "Graphics": extends the class that class extension 1 extends \(the host may take both' -- "$plugins/greeter_two_extensions.so"
check 1 '^fault: the plug-in crashed in start-up: SIGSEGV' -- "$plugins/greeter_crash_in_start_up.so"
check 1 '^fault: the plug-in crashed in Half: SIGSEGV' -- "$plugins/greeter_crash_in_call.so" --call 'Half(1)'

finish "check: all cases passed"
