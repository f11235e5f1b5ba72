#!/usr/bin/env python3
"""The kit's file reader held against the system's own readers, over files mutated from the built
plug-ins: bytes changed in the ELF header, the program headers, the dynamic segment, the section
headers, the dynamic symbols and their names, and whole headers or entries copied, swapped or cut
off. For each file, elf_read_dump prints what the kit read and whether dlopen takes the file;
readelf gives the fields a second time. It fails, naming the file's seed and the field, where the
kit refuses a file the loader loads, or reads a field otherwise than readelf does.

Usage: elf_oracle_test.py ELF_READ_DUMP PLUGIN_DIR LIBRARY_SO [--seed N [--keep DIR]] [--files N]
With --seed, only that file is made and compared (and kept in DIR with --keep); a seed names the
same file in the same build directory, whose plug-ins are the files mutated."""

import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

FILES = 6000
FIRST_SEED = 1
BATCH = 50
WORKERS = 3

# Where the kit refuses, on purpose, files the loader maps: the refusals' texts, each with why.
DELIBERATELY_STRICTER = [
    # The loader reads the dynamic segment at its address, readelf and the other tools at its
    # file offset: such a file shows its reviewers other libraries and symbols than it loads.
    "its dynamic segment is at file offset",
    # The ELF format wants the load segments in rising order. The loader reserves the pages from
    # the first one's to the last one's end and maps each segment at its place, so one out of
    # order lands outside what it reserved, over other mappings, and overlapping ones over each other.
    "is not on pages above the load segment before it",
    # mmap maps pages past the end of a file, but touching them raises SIGBUS: a file cut short.
    "runs past the end of the file",
    # A needed library's or version's name, and the version needs, the loader reads at load
    # wherever they point: outside the load segments that is whatever memory lies there (the rest
    # of a segment's pages, say), not what the file holds.
    "is not in a load segment",
    "are not in a load segment",
    "runs past the end of its load segment",
    # Counts far past any real plug-in's, so that a crafted file cannot make the checker slow.
    "checker's bound",
]

PT_DYNAMIC, PT_NOTE, PT_GNU_EH_FRAME, PT_GNU_RELRO = 2, 4, 0x6474E550, 0x6474E552
DT_HASH, DT_STRTAB, DT_SYMTAB, DT_FLAGS, DT_RELCOUNT = 4, 5, 6, 30, 0x6FFFFFFA
DF_TEXTREL = 4
REPEATABLE = (DT_HASH, DT_STRTAB, DT_SYMTAB, DT_FLAGS)
STT_NAMES = {"NOTYPE": 0, "OBJECT": 1, "FUNC": 2, "SECTION": 3, "FILE": 4, "COMMON": 5, "TLS": 6, "RELC": 8,
             "SRELC": 9, "IFUNC": 10}
# The types the loader's lookup by name takes (its ALLOWED_STT): not a section's, a file's or the reserved ones.
LOOKED_UP_TYPES = {STT_NAMES[t] for t in ("NOTYPE", "OBJECT", "FUNC", "COMMON", "TLS", "IFUNC")}
BINDS = {"LOCAL": 0, "GLOBAL": 1, "WEAK": 2, "UNIQUE": 10}
ENTRY_POINT = "REALPluginMain"


class Layout:
    """Where the parts a mutation aims at lie in a well-formed file, as (offset, size)."""

    def __init__(self, data):
        (self.phoff, self.shoff, self.phnum, self.shnum) = (
            struct.unpack_from("<I", data, 28)[0], struct.unpack_from("<I", data, 32)[0],
            struct.unpack_from("<H", data, 44)[0], struct.unpack_from("<H", data, 48)[0])
        self.headers = [struct.unpack_from("<8I", data, self.phoff + 32 * i) for i in range(self.phnum)]
        dynamic = [h for h in self.headers if h[0] == PT_DYNAMIC][-1]
        self.regions = {"ELF header": (0, 52), "program headers": (self.phoff, 32 * self.phnum),
                        "dynamic segment": (dynamic[1], dynamic[4]), "section headers": (self.shoff, 40 * self.shnum)}
        self.dynamic_offset, self.dynamic_count = dynamic[1], dynamic[4] // 8
        sections = [struct.unpack_from("<10I", data, self.shoff + 40 * i) for i in range(self.shnum)]
        for s in sections:
            if s[1] == 0x6FFFFFFF:  # SHT_GNU_versym
                self.regions["symbol versions"] = (s[4], s[5])
            if s[1] == 11:  # SHT_DYNSYM, and its link names the string table
                self.regions["dynamic symbols"] = (s[4], s[5])
                strings = sections[s[6]]
                self.regions["dynamic names"] = (strings[4], strings[5])


def mutate(base, layout, rng):
    """A copy of the file's bytes with one mutation, and what it was."""
    data = bytearray(base)
    kind = rng.choice(["flip"] * 6 + ["word"] * 3 + ["header copied", "headers swapped", "dynamic header added",
                                                     "entry copied", "entries swapped", "entry repeated",
                                                     "entry repeated", "cut"])
    if kind in ("flip", "word"):
        region = rng.choice(sorted(layout.regions))
        offset, size = layout.regions[region]
        if kind == "flip":
            for _ in range(rng.randint(1, 4)):
                at = offset + rng.randrange(max(size, 1))
                data[at] ^= rng.randint(1, 255)
        else:
            at = offset + rng.randrange(max(size // 4, 1)) * 4
            value = rng.choice([0, 1, 0xFFFFFFFF, 0x7FFFFFFF, len(base), rng.randrange(1 << 32), rng.randrange(4096)])
            struct.pack_into("<I", data, at, value)
        return bytes(data), f"{kind} in {region}"
    if kind in ("header copied", "headers swapped", "dynamic header added"):
        n = layout.phnum
        i, j = rng.randrange(n), rng.randrange(n)
        at = lambda k: layout.phoff + 32 * k
        first, second = base[at(i):at(i) + 32], base[at(j):at(j) + 32]
        if kind == "header copied":
            data[at(j):at(j) + 32] = first
        elif kind == "headers swapped":
            data[at(i):at(i) + 32], data[at(j):at(j) + 32] = second, first
        else:  # another header made a dynamic one, at its own place: one of two dynamic headers
            others = [k for k, h in enumerate(layout.headers) if h[0] in (PT_NOTE, PT_GNU_EH_FRAME, PT_GNU_RELRO)]
            k = rng.choice(others) if others else j
            struct.pack_into("<I", data, at(k), PT_DYNAMIC)
            if rng.random() < 0.5:  # pointing at the real entries from past their start
                h = list(layout.headers[k])
                real = [x for x in layout.headers if x[0] == PT_DYNAMIC][-1]
                skip = 8 * rng.randrange(1, max(real[4] // 8, 2))
                h[0], h[1], h[2], h[3], h[4], h[5] = PT_DYNAMIC, real[1] + skip, real[2] + skip, real[3] + skip, \
                    real[4] - skip, real[5] - skip
                struct.pack_into("<8I", data, at(k), *h)
        return bytes(data), f"{kind} ({i}, {j})"
    if kind == "entry repeated":
        # A later entry of the same tag with another value, where the dynamic segment has room for one
        # (over DT_RELCOUNT, a hint the loader can do without): the loader keeps the last of a tag.
        tags = [struct.unpack_from("<iI", base, layout.dynamic_offset + 8 * k) for k in range(layout.dynamic_count)]
        room = [k for k, (tag, _) in enumerate(tags) if tag == DT_RELCOUNT]
        repeatable = [k for k, (tag, _) in enumerate(tags) if tag in REPEATABLE and room and k < room[0]]
        if room and repeatable:
            k = rng.choice(repeatable)
            tag, value = tags[k]
            value = value ^ DF_TEXTREL if tag == DT_FLAGS else value + 16 * rng.randint(1, 4)
            struct.pack_into("<iI", data, layout.dynamic_offset + 8 * room[0], tag, value)
            return bytes(data), f"{kind} ({k} after {room[0]})"
        kind = "entry copied"
    if kind in ("entry copied", "entries swapped"):
        n = layout.dynamic_count
        i, j = rng.randrange(n), rng.randrange(n)
        at = lambda k: layout.dynamic_offset + 8 * k
        first, second = base[at(i):at(i) + 8], base[at(j):at(j) + 8]
        if kind == "entry copied":
            data[at(j):at(j) + 8] = first
        else:
            data[at(i):at(i) + 8], data[at(j):at(j) + 8] = second, first
        return bytes(data), f"{kind} ({i}, {j})"
    cut = rng.randrange(len(base))
    return bytes(data[:cut]), f"cut at {cut}"


def unword(text):
    return re.sub(r"\\x([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), text) if text != "\\x" else ""


def parse_dump(text):
    """File path -> what the kit read: problem, needed, stack, textrel, symbols, loader."""
    files, current = {}, None
    for line in text.splitlines():
        key, _, rest = line.partition(" ")
        if key == "file":
            current = files[rest] = {"needed": [], "symbols": [], "problem": None, "symbolproblem": None,
                                    "lookupproblem": None}
        elif key == "loader":
            current["loader"], _, current["loader_entry"] = rest.partition(" ")
        elif key in ("problem", "symbolproblem", "lookupproblem"):
            current[key] = unword(rest)
        elif key == "needed":
            current["needed"].append(unword(rest))
        elif key == "stack":
            current["stack"] = tuple(int(x) for x in rest.split())
        elif key == "textrel":
            current["textrel"] = int(rest)
        elif key == "symbol":
            name, defined, exported, kind, size, value, version = rest.split(" ")
            current["symbols"].append((unword(name), int(defined), int(exported), int(kind), int(size),
                                       int(value, 16), unword(version)))
    return files


# A line of readelf's symbol table; a value outside the names it knows it shows as "<unknown>: 13"
# and the like, bits of st_other beside the visibility as "[<other>: fc]".
SYMBOL_LINE = re.compile(r"\s+(?P<index>\d+): (?P<value>[0-9a-f]{8}) +(?P<size>\S+) (?P<type><[^>]*>: \w+|\S+) +"
                         r"(?P<bind><[^>]*>: \w+|\S+) +(?P<visibility>\S+) +(?:\[<other>: \w+\] +)?"
                         r"(?P<section>(?:bad )?section index\[ *\d+\]|\S+\[0x[0-9a-f]+\]|\S+ \[0x[0-9a-f]+\]|\S+) ?"
                         r"(?P<name>.*)$")


def numbered(text, names):
    """A type's or binding's number, from its name or readelf's "<OS specific>: 10"."""
    if text in names:
        return names[text]
    m = re.match(r"<[^>]*>: (\w+)$", text)
    return int(m.group(1), 16 if m.group(1).startswith("0x") else 10) if m else -1


def number(text):
    return int(text, 16) if text.startswith("0x") else int(text)


def parse_readelf(text):
    """What readelf read: needed, stack, textrel, symbols."""
    seen = {"needed": [], "symbols": [], "stack": (0, 1), "textrel": 0}
    in_program_headers = False
    for line in text.splitlines():
        if line.startswith("Program Headers:"):
            in_program_headers = True
            continue
        if in_program_headers and not line.strip():
            in_program_headers = False
        tokens = line.split()
        if in_program_headers and tokens and tokens[0] == "GNU_STACK":
            seen["stack"] = (1, int("E" in "".join(tokens[6:-1])))  # the last one, as the loader takes
        if "(NEEDED)" in line:
            named = re.search(r"Shared library: \[(.*)\]$", line)
            if named:
                seen["needed"].append(named.group(1))
            else:  # "<corrupt: ...>", a name readelf does not reach
                seen["unread"] = line
        tag = re.match(r" 0x([0-9a-f]{8}) \((\w+)\)", line)
        if tag and tag.group(2) in ("HASH", "GNU_HASH", "STRTAB", "SYMTAB", "VERSYM", "VERNEED"):
            # readelf takes the first of some repeated tags, the loader always the last
            seen["repeated"] = seen.get("repeated", False) or tag.group(2) in seen.setdefault("tags", set())
            seen["tags"].add(tag.group(2))
            if line.split()[-1] == "0x0":  # readelf passes over a table at 0, the loader reads it there
                seen["unread"] = line
        if "(TEXTREL)" in line:
            seen["textrel_entry"] = 1
        if "(VERDEF)" in line:  # before the symbols: readelf shows the dynamic segment first
            seen["defines_versions"] = True
        if "(FLAGS)" in line:  # the last one, as the loader keeps
            seen["textrel_flag"] = int("TEXTREL" in line.split("(FLAGS)")[1])
        m = SYMBOL_LINE.match(line)
        if m and int(m.group("index")) > 0:
            name, version = m.group("name"), ""
            if "@" in name:
                name, _, version = name.partition("@")
                version = version.lstrip("@").split(" ")[0]
            defined = int(m.group("section") != "UND")
            kind, value = numbered(m.group("type"), STT_NAMES), int(m.group("value"), 16)
            valued = value != 0 or m.group("section") == "ABS" or kind == STT_NAMES["TLS"]
            exported = int(numbered(m.group("bind"), BINDS) in (1, 2, 10) and valued and kind in LOOKED_UP_TYPES and
                           m.group("visibility") in ("DEFAULT", "PROTECTED"))
            # A defined one after a single @ is of a hidden version, which a lookup by the plain
            # name passes over, or of one the file asks of another, which it does not: unknown.
            if defined and "@" in m.group("name") and "@@" not in m.group("name"):
                exported = None
            # It names a defined one's version only by the file's own definitions: of an index they
            # do not define, or where it cannot read them, it shows the plain name, hidden or not.
            elif defined and "@" not in m.group("name") and seen.get("defines_versions"):
                exported = None
            seen["symbols"].append((name, defined, exported, kind, number(m.group("size")), value,
                                    version if not defined else ""))
        elif m is None and re.match(r"\s+\d+: [0-9a-f]{8} ", line):
            seen["unread"] = line
    if "(NULL)" not in text:  # readelf stops at the segment's size, the loader only at DT_NULL
        seen["unread"] = "no end of the dynamic entries"
    seen["textrel"] = seen.get("textrel_entry", 0) | seen.get("textrel_flag", 0)
    return seen


def exports_entry_point(symbols, typed=True):
    return any(s[0] == ENTRY_POINT and s[1] and s[2] and (s[3] == STT_NAMES["FUNC"] or not typed) for s in symbols)


SYMBOL_FIELDS = ("name", "defined", "exported", "type", "size", "value", "version")


def symbol_field_comparable(field, ours, theirs):
    name, version = ours[0], theirs[6]
    if field in ("name", "version") and (not printable(name) or "@" in name or "<corrupt>" in theirs[0] + version):
        return False  # readelf shows control bytes as ^X, ends a name at an @, and bounds it by DT_STRSZ
    if field == "name" and cut_by_string_table_size(name, theirs[0]):
        return False
    if field == "version" and ours[1]:
        return False  # readelf shows a defined symbol's version only if the file defines it
    return not (field == "exported" and (theirs[2] is None or "@" in name))


def cut_by_string_table_size(ours, theirs):
    """readelf ends a name where DT_STRSZ says the string table ends; the loader reads it to its
    NUL. A name readelf shows cut short of the kit's is readelf's cut, not the kit's misreading."""
    return theirs != ours and ours.startswith(theirs)


def printable(text):
    return all(" " < c < "\x7f" for c in text)


def disagreements(kit, readelf_out, readelf_err):
    """The fields on which the kit and the system's readers differ, as lines."""
    if kit["problem"] is not None:
        if kit["loader"] != "loads":
            return [], "both refuse"
        for text in DELIBERATELY_STRICTER:
            if text in kit["problem"]:
                return [], "stricter"
        return [f"load: the kit refuses it ({kit['problem']}), the loader loads it"], "refused"
    # The fields are held against readelf where the loader maps the file: where it does not, no
    # reader's fields are the ones a host would see. readelf with a complaint reads past what it
    # doubts (by the section headers, say), otherwise than the loader: then it is no witness.
    if kit["loader"] != "loads":
        return [], "kit alone reads it"
    lines = []
    # The loader's own lookup witnesses the entry point, whatever readelf makes of the file.
    # Where the versions or relocations lie outside the file, the lookup reads whatever is there.
    if kit["symbolproblem"] is None and kit["lookupproblem"] is None and kit["loader_entry"] in ("entry", "no-entry"):
        if exports_entry_point(kit["symbols"], typed=False) != (kit["loader_entry"] == "entry"):
            lines.append(f"entry point: the kit finds it exported: {exports_entry_point(kit['symbols'], typed=False)}, "
                         f"the loader's lookup: {kit['loader_entry'] == 'entry'}")
    seen = parse_readelf(readelf_out)
    if readelf_err.strip() or "unread" in seen or seen.get("repeated"):
        return lines, "readelf unsure"
    if len(kit["needed"]) != len(seen["needed"]) or any(
            a != b and not cut_by_string_table_size(a, b) for a, b in zip(kit["needed"], seen["needed"])):
        lines.append(f"needed: the kit read {kit['needed']}, readelf {seen['needed']}")
    if kit["stack"] != seen["stack"]:
        lines.append(f"stack (marked, executable): the kit read {kit['stack']}, readelf {seen['stack']}")
    if kit["textrel"] != seen["textrel"]:
        lines.append(f"text relocations: the kit read {kit['textrel']}, readelf {seen['textrel']}")
    # readelf -D lists no symbols without DT_SYMENT, which the loader does without
    if kit["symbolproblem"] is None and "Symbol table for image" in readelf_out:
        if len(kit["symbols"]) != len(seen["symbols"]):
            lines.append(f"dynamic symbols: the kit read {len(kit['symbols'])}, readelf {len(seen['symbols'])}")
        for ours, theirs in zip(kit["symbols"], seen["symbols"]):
            fields = [f for f in SYMBOL_FIELDS if symbol_field_comparable(f, ours, theirs)]
            a = {f: ours[SYMBOL_FIELDS.index(f)] for f in fields}
            b = {f: theirs[SYMBOL_FIELDS.index(f)] for f in fields}
            if a != b:
                lines.append(f"dynamic symbol: the kit read {a}, readelf {b}")
                break
        readable = all(s[2] is not None for s in seen["symbols"] if s[0] == ENTRY_POINT) and \
            all(s[0] != "<corrupt>" for s in seen["symbols"])
        if readable and exports_entry_point(kit["symbols"]) != exports_entry_point(seen["symbols"]):
            lines.append(f"entry point: the kit finds it exported: {exports_entry_point(kit['symbols'])}, readelf "
                         f"{exports_entry_point(seen['symbols'])}")
    return lines, "compared"


def readelf(path, scratch):
    """readelf's output on a copy of the file without its section headers, which the loader never
    reads: readelf then reads the dynamic segment as the loader does (-D -s gives its symbols)."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if len(data) >= 52:
        struct.pack_into("<I", data, 32, 0)
        struct.pack_into("<3H", data, 46, 0, 0, 0)
    # A copy of its own in the scratch directory: the same file may be read by two batches at once,
    # and the build's directory is not the oracle's to write in.
    with tempfile.NamedTemporaryFile(dir=scratch, suffix=".bare") as bare:
        bare.write(data)
        bare.flush()
        done = subprocess.run(["readelf", "-h", "-l", "-d", "-D", "-s", "-W", bare.name], capture_output=True,
                              text=True, errors="replace")
    return done.stdout, done.stderr


def run_batch(dump_tool, batch, scratch):
    """[(seed, what, path)] -> [(seed, what, lines, outcome)]"""
    done = subprocess.run([dump_tool] + [path for _, _, path in batch], capture_output=True, text=True,
                          errors="replace")
    if done.returncode != 0:
        return [(batch[0][0], "the dump", [f"elf_read_dump ended with {done.returncode}: {done.stderr}"], "broken")]
    kit = parse_dump(done.stdout)
    results = []
    for seed, what, path in batch:
        if path not in kit:
            results.append((seed, what, ["the dump tool printed nothing for it"], "broken"))
            continue
        out, err = readelf(path, scratch)
        lines, outcome = disagreements(kit[path], out, err)
        results.append((seed, what, lines, outcome))
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dump_tool")
    parser.add_argument("plugin_dir")
    parser.add_argument("library")
    parser.add_argument("--seed", type=int)
    parser.add_argument("--keep")
    parser.add_argument("--files", type=int, default=FILES)
    args = parser.parse_args()
    # The hostile plug-ins misbehave as they load, which would say nothing of the files.
    names = sorted(n for n in os.listdir(args.plugin_dir) if n.endswith(".so") and not n.startswith("hostile_"))
    # A built file the loader does not load on its own (a coverage-guided fuzzer's plug-in needs
    # that fuzzer's runtime) says nothing of what a host reads of a plug-in: it is no base.
    paths = [os.path.join(args.plugin_dir, n) for n in names]
    built = parse_dump(subprocess.run([args.dump_tool] + paths, capture_output=True, text=True, errors="replace").stdout)
    names = [n for n, path in zip(names, paths) if built.get(path, {}).get("loader") == "loads"]
    bases = [(n, open(os.path.join(args.plugin_dir, n), "rb").read()) for n in names]
    bases.append((os.path.basename(args.library), open(args.library, "rb").read()))
    layouts = [Layout(data) for _, data in bases]
    seeds = [args.seed] if args.seed is not None else range(FIRST_SEED, FIRST_SEED + args.files)
    scratch = args.keep or tempfile.mkdtemp(prefix="elf_oracle.")
    os.makedirs(scratch, exist_ok=True)
    failures, outcomes = [], {}
    try:
        # Unmutated first: on the built files themselves every reader must agree.
        jobs = [(0, f"{name} as built", os.path.join(args.plugin_dir, name) if i < len(names) else args.library)
                for i, (name, _) in enumerate(bases)]
        for seed in seeds:
            index = seed % len(bases)
            data, what = mutate(bases[index][1], layouts[index], random.Random(seed))
            path = os.path.join(scratch, f"seed-{seed}.so")
            with open(path, "wb") as f:
                f.write(data)
            jobs.append((seed, f"{bases[index][0]}, {what}", path))
        batches = [jobs[i:i + BATCH] for i in range(0, len(jobs), BATCH)]
        with ThreadPoolExecutor(WORKERS) as pool:
            for results in pool.map(lambda b: run_batch(args.dump_tool, b, scratch), batches):
                for seed, what, lines, outcome in results:
                    outcomes[outcome] = outcomes.get(outcome, 0) + 1
                    if seed == 0 and outcome != "compared":  # else the oracle would compare nothing
                        lines = lines + [f"the built file is not compared ({outcome})"]
                    for line in lines:
                        failures.append(f"seed {seed} ({what}): {line}")
    finally:
        if not args.keep:
            shutil.rmtree(scratch)
    print(f"{len(jobs)} files: " + ", ".join(f"{k} {v}" for k, v in sorted(outcomes.items())))
    for line in failures[:40]:
        print(line)
    if len(failures) > 40:
        print(f"... and {len(failures) - 40} more")
    if failures:
        print(f"replay one: {sys.argv[0]} {args.dump_tool} {args.plugin_dir} {args.library} --seed N --keep DIR")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
