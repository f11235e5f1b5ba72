#!/usr/bin/env bash
# plugin-host --fuzz as properties over seeds and methods: a seed gives one run, byte for byte;
# seeds share the edge calls and differ in the drawn ones; a shrunk case fails as the found one
# did, with the fault's conditions (calls before, --set, --host-version, --without) carried to a
# reproduce line that, pasted alone, --check makes fail again, or a note that says it does not
# and the run that does; a calls file is the run's own, read back as saved; the fixture writes a
# sequence as test code, which pasted into a test builds and fails as the fuzz run did.
# Usage: fuzz_properties_test.sh PLUGIN_HOST SUPERVISION_PROBE TEST_PLUGINS_DIR
#                                BUILD_DIR PASTED_SOURCE PASTED_PROGRAM
set -u
host=$1 probe=$2 plugins=$3 build=$4 pasted_source=$5 pasted_program=$6
. "$(dirname "$0")/../lib/expect.sh"
show_output() { cut -c1-300 | head -40; }
plugin=$plugins/fuzz_conditions.so
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

# A fault line as another process shows it again (addresses, lines and the frames below vary).
masked() { sed -E 's/0x[0-9a-f]+/ADDRESS/g; s/\.cpp:[0-9]+/.cpp:LINE/g; s/, from .*$//'; }
# The words of a line "reproduce: WORDS", in the array `words`.
words_of() { eval "words=(${1#reproduce: })"; }
# The calls the words name: --call's and the lines of a --calls-from file, one a line.
calls_named() {
  local i
  for ((i = 0; i < ${#words[@]}; ++i)); do
    case ${words[i]} in
      --call) echo "${words[i + 1]}" ;;
      --calls-from) cat -- "${words[i + 1]}" ;;
    esac
  done
}

# ---- Draws: Record writes every call it gets to $FUZZ_RECORD.
record() {  # SEED RUNS [METHOD OPTIONS...]: the calls of Record in a run, in record.SEED.RUNS
  local seed=$1 runs=$2; shift 2
  rm -f "record.$seed.$runs"
  FUZZ_RECORD=$scratch/record.$seed.$runs "$host" "$plugin" --fuzz --seed "$seed" --runs "$runs" "$@" --method Record 2>&1
}
seeds=(1 2 99 4294967296 18446744073709551615)
for seed in "${seeds[@]}"; do
  first=$(record "$seed" 400)
  cp "record.$seed.400" first.record
  second=$(record "$seed" 400)
  [ "$first" = "$second" ] && cmp -s first.record "record.$seed.400" ||
    failed "two runs with seed $seed differ" "$first
---
$second"
  [ "$(wc -l <"record.$seed.400")" -eq 400 ] && grep -qx 'fuzz: 400 calls, no fault' <<<"$first" ||
    failed "a run of 400 calls with seed $seed: not 400 calls recorded" "$first"
  # A call follows from its seed and index alone: not from the runs asked for, nor from the
  # methods fuzzed before it.
  record "$seed" 150 >/dev/null
  head -150 "record.$seed.400" | cmp -s - "record.$seed.150" || failed "seed $seed: the first 150 calls of 400 are not those of a run of 150"
  record "$seed" 150 --method Newer --method Meter.Arm >/dev/null
  head -150 "record.$seed.400" | cmp -s - "record.$seed.150" || failed "seed $seed: Record's calls change with the methods fuzzed before it"
done
# Every seed begins with the same edge calls, each of which differs in one argument at most from
# the plain call (each argument's most common value among them); after them, the calls of two
# seeds differ almost everywhere.
edges=0
while [ $edges -lt 400 ] && [ "$(sed -n "$((edges + 1))p" record.1.400)" = "$(sed -n "$((edges + 1))p" record.2.400)" ]; do
  edges=$((edges + 1))
done
[ $edges -ge 20 ] && [ $edges -lt 200 ] || failed "seeds 1 and 2 share $edges calls first, not the edge calls"
odd=$(head -$edges record.1.400 | awk '
  { for (i = 1; i <= NF; ++i) { seen[i, $i]++; if (seen[i, $i] > most[i]) { most[i] = seen[i, $i]; plain[i] = $i } } line[NR] = $0 }
  END { for (n = 1; n <= NR; ++n) { split(line[n], a, " "); d = 0; for (i = 1; i <= 7; ++i) d += a[i] != plain[i]; if (d > 1) print line[n] } }')
[ -z "$odd" ] || failed "edge calls that differ from the plain call in more than one argument" "$odd"
for ((s = 1; s < ${#seeds[@]}; ++s)); do
  a=record.${seeds[s - 1]}.400 b=record.${seeds[s]}.400
  cmp -s <(head -$edges "$a") <(head -$edges "$b") || failed "seeds ${seeds[s - 1]} and ${seeds[s]} begin with other edge calls"
  same=$(paste -d'|' <(tail -n +$((edges + 1)) "$a") <(tail -n +$((edges + 1)) "$b") | awk -F'|' '$1 == $2' | wc -l)
  [ "$same" -le 4 ] || failed "seeds ${seeds[s - 1]} and ${seeds[s]} draw $same of the same calls after the edge calls"
  distinct=$(tail -n +$((edges + 1)) "$b" | sort -u | wc -l)
  [ "$distinct" -ge $(((400 - edges) * 95 / 100)) ] || failed "seed ${seeds[s]} draws only $distinct distinct calls"
done

# ---- Shrinking and the reproduce line. A fault of each kind of condition: options|environment|
# the calls of the reproduce line (a line each; "fuzz" for none: --check of the case does not
# show the fault, and the line is the --fuzz run)|the fault, a pattern.
crash_in() { echo "fault: the plug-in crashed in $1: SIGSEGV \(Segmentation fault\), a $2 0x(10|20), near address 0: a nil pointer or a small number used as one, at fuzz_conditions\.cpp:[0-9]+ in \(anonymous namespace\)::.*"; }
cases=(
  "--method Meter.Tick||Tick(1)\nTick(-1)|$(crash_in Tick 'write to')"
  "--method Meter.Arm --method Meter.Fire||Arm(1)\nFire(-1)|$(crash_in Fire 'write to')"
  "--method Meter.Strict --set Strict=true||Strict(-1)|$(crash_in Strict 'write to')"
  "--method Graphics.Heavy --set Bold=true||Graphics.Heavy(-1)|$(crash_in Heavy 'write to')"
  "--method Newer --host-version 2021.0417||Newer(-1)|$(crash_in Newer 'write to')"
  "--method Older --host-version 2008.0417||Older(-1)|$(crash_in Older 'write to')"
  "--method Newer --without REALGetRBVersion||Newer(-1)|$(crash_in Newer 'write to')"
  "--method Gauge||Gauge(-2147483648)|$(crash_in Gauge 'write to')"
  "--method Settle||fuzz|$(crash_in Settle 'write to')"
  "--method Settle|FUZZ_UNDER_CHECK=leak|fuzz|$(crash_in Settle 'write to')"
)
for c in "${cases[@]}"; do
  IFS='|' read -r options environment wanted fault_pattern <<<"$c"
  wanted=$(printf "$wanted")
  read -ra options <<<"$options"
  for seed in 1 7 123456789; do
    what="fuzz ${options[*]} --seed $seed${environment:+ with $environment}"
    rm -f ./*.fuzz.calls
    out=$(env $environment "$host" "$plugin" --fuzz --seed "$seed" --runs 300 "${options[@]}" 2>/dev/null); rc=$?
    fault=$(grep '^fault: ' <<<"$out")
    line=$(grep '^reproduce: ' <<<"$out")
    # The case shrunk fails as the one found did: the one fault, of the found call's kind and place.
    if [ $rc -ne 1 ] || [ "$(grep -c '^fault: ' <<<"$out")" -ne 1 ] || ! grep -Eqx -- "$fault_pattern" <<<"$fault" ||
       [ "$(grep -c '^reproduce: ' <<<"$out")" -ne 1 ]; then
      failed "$what (exit $rc): wanted the one fault /$fault_pattern/ and a reproduce line" "$out"
      continue
    fi
    words_of "$line"
    # The run's conditions go with the line, each value to the digit.
    for ((i = 0; i + 1 < ${#options[@]}; i++)); do
      case ${options[i]} in
        --set | --host-version | --without)
          [[ " ${words[*]} " == *" ${options[i]} ${options[i + 1]} "* ]] ||
            failed "$what: the reproduce line drops ${options[i]} ${options[i + 1]}" "$line" ;;
      esac
    done
    if [[ " ${words[*]} " != *" --fuzz "* ]]; then
      # A case: its calls are the ones wanted, and --check of them shows the fault again.
      calls=$(calls_named)
      [ "$calls" = "$wanted" ] || failed "$what: the reproduce line's calls" "$out
--- wanted the calls:
$wanted"
      check=$(env $environment "$host" "$plugin" --check "${words[@]}" 2>/dev/null); check_rc=$?
      [ $check_rc -eq 1 ] && [ "$(grep -c '^fault: ' <<<"$check")" -eq 1 ] && grep -qxF -- "$(masked <<<"$fault")" <(masked <<<"$check") ||
        failed "$what: --check of its reproduce line (exit $check_rc) does not show its fault" "$line
$check"
    else
      # No case that --check shows: the note says so, and the line given is the run, which does.
      [ "$wanted" = fuzz ] || failed "$what: no reproduce case, wanted the calls $wanted" "$out"
      grep -q '^note: --check .* finds no fault; the run that does:$' <<<"$out" || failed "$what: a --fuzz reproduce line without the note why" "$out"
      again=$(env $environment "$host" "$plugin" "${words[@]}" 2>/dev/null)
      grep -qxF -- "$(masked <<<"$fault")" <(masked <<<"$(grep '^fault: ' <<<"$again")") || failed "$what: its --fuzz reproduce line does not show its fault" "$again"
    fi
    # A calls file is left only where the reproduce line names it.
    for file in ./*.fuzz.calls; do
      [ -e "$file" ] || continue
      grep -qF -- "--calls-from" <<<"$line" || failed "$what: $file is left behind, named by no reproduce line" "$out"
    done
  done
done

# ---- A calls file: written anew by each run, and read as an editor may have saved it.
threshold_plugin=$plugins/fuzz_target_crash_past_threshold.so
calls_file=$scratch/fuzz_target_crash_past_threshold.fuzz.calls
for run_number in 1 2; do
  out=$(FUZZ_THRESHOLD=5000 "$host" "$threshold_plugin" --fuzz --method ByteCount --runs 50 2>/dev/null)
  [ "$(grep '^reproduce: ' <<<"$out")" = "reproduce: --calls-from '$calls_file'" ] && [ "$(wc -l <"$calls_file")" -eq 1 ] ||
    failed "fuzz run $run_number of a long case: wanted a calls file of its one call" "$out
$(wc -l <"$calls_file" 2>&1)"
done
call=$(head -1 "$calls_file")
saved=(
  "with a newline|%s\n"
  "without a newline at its end|%s"
  "with Windows line ends|%s\r\n"
  "after a blank line|\n%s\n"
)
for s in "${saved[@]}"; do
  IFS='|' read -r how format <<<"$s"
  printf "$format" "$call" >saved.calls
  check=$(FUZZ_THRESHOLD=5000 "$host" "$threshold_plugin" --check --calls-from saved.calls 2>/dev/null); check_rc=$?
  [ $check_rc -eq 1 ] && grep -q '^fault: the plug-in crashed in ByteCount: ' <<<"$check" ||
    failed "--check --calls-from a file of the failing call $how (exit $check_rc)" "$check"
done

# ---- The fixture's fuzz(): a sequence of a class's method as test code, on one object made once.
run env HOSTILE_PLUGIN="$plugin" FUZZ_METHOD=Meter.Tick "$probe" --gtest_filter='HostilePlugin.FuzzesAMethod'
[ $rc -eq 1 ] && [ "$(grep -A3 '^failing only after' <<<"$out")" = "$(printf '%s\n' 'failing only after the calls before it; the shortest sequence, as test code:' \
  '  REALobjectStruct* meter = instance("Meter");' '  callOn(meter, "Meter.Tick", {1});' '  callOn(meter, "Meter.Tick", {-1});')" ] ||
  failed "the fixture's fuzz() of a class method that fails after another call (exit $rc)" "$out"
# That test code, pasted into a test of its own, builds and fails with the same fault.
# (A test's failure gives the fault without the word "fault:".)
fault=$(grep -o 'then fault: .* (only after the calls before it)$' <<<"$out" | sed -E 's/^then fault: //; s/ \(only after the calls before it\)$//')
{
  echo '#include <stdlib.h>'
  echo '#include <rbplugin/testkit/plugin_test.h>'
  echo 'class Pasted : public sim::PluginFixture {'
  echo '  std::string pluginPath() const override { return getenv("HOSTILE_PLUGIN"); }'
  echo '};'
  echo 'TEST_F(Pasted, TheFuzzedCase) {'
  grep -A3 '^failing only after' <<<"$out" | tail -n +2
  echo '}'
} >"$pasted_source"
if ! built=$(cmake --build "$build" --target pasted_test_code 2>&1); then
  failed "the fixture's test code, pasted into a test, does not build" "$(cat "$pasted_source")
$(grep -E 'error' <<<"$built" | head -5)"
else
  run env HOSTILE_PLUGIN="$plugin" "$pasted_program"
  [ $rc -eq 1 ] && [ -n "$fault" ] && grep -qxF -- "$(masked <<<"$fault")" <(masked <<<"$out") ||
    failed "the fixture's test code, pasted into a test, does not fail with '$fault' (exit $rc)" "$out"
fi

finish "fuzz property tests: all passed" "fuzz property tests: $failures failed"
