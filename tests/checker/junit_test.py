#!/usr/bin/env python3
"""plugin-host --check --junit FILE, read as a CI's test reporter reads it: the XML parses, has a
testcase per part of the check with the counts to match, and each fault the check printed is the
<failure> of the testcase it was found in, even when the plug-in's process died there.
Usage: junit_test.py PLUGIN_HOST TEST_PLUGINS_DIR"""
import os
import random
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

host, plugins = sys.argv[1], sys.argv[2]
failures = []


def check(plugin, *arguments):
    """Runs the check with --junit; answers the exit status, the printed lines and the suite."""
    with tempfile.TemporaryDirectory() as work:
        report = os.path.join(work, "report.xml")
        run = subprocess.run([host, os.path.join(plugins, plugin), "--check", "--junit", report, *arguments],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        lines = run.stdout.decode("utf-8", "replace").rstrip("\n").split("\n")  # lines end only at a newline
        try:
            root = ET.parse(report).getroot()
        except (ET.ParseError, OSError) as error:
            return run.returncode, lines, error
    return run.returncode, lines, root


def expect(what, condition, lines):
    if not condition:
        failures.append(what)
        print("FAILED: " + what + "\n    " + "\n    ".join(lines))


def cases_of(root):
    """{testcase name: (failure message, failure text, system-out)} after checking the suite's shape."""
    if isinstance(root, Exception):
        return None
    suites = root.findall("testsuite")
    if root.tag != "testsuites" or len(suites) != 1:
        return None
    suite = suites[0]
    testcases = suite.findall("testcase")
    failed = [c for c in testcases if c.find("failure") is not None]
    if (int(suite.get("tests")) != len(testcases) or int(suite.get("failures")) != len(failed)
            or int(root.get("failures")) != len(failed) or float(suite.get("time")) < 0):
        return None
    cases = {}
    for c in testcases:
        failure, out = c.find("failure"), c.find("system-out")
        cases[c.get("name")] = (failure.get("message") if failure is not None else None,
                                failure.text if failure is not None else None,
                                out.text if out is not None else None)
    return cases


def faults_printed(lines):
    return [line for line in lines if line.startswith("fault: ")]


def faults_reported(cases):
    return [line for _, text, _ in cases.values() if text for line in text.splitlines()]


# (what, plug-in, arguments, exit status, {testcase: text its failure holds, or None for none})
table = [
    ("a clean check: every part passes", "Greeter.so", ['--call', 'Greet("Ann")', '--call', 'Nobody()'], 0,
     {"file": None, "start-up": None, 'call Greet("Ann")': None, "call Nobody()": None, "unloading": None}),
    ("a leak: the failure of the call that leaked", "greeter_leak.so", ['--call', 'Nobody()', '--call', 'Greet("Ann")'], 1,
     {"file": None, "start-up": None, "call Nobody()": None,
      'call Greet("Ann")': 'after Greet: String#', "unloading": None}),
    ("a crash: the checker's line falls to the call the plug-in died in", "hostile_crash_in_call.so",
     ['--call', 'Ping()', '--call', 'Run()'], 1,
     {"file": None, "start-up": None, "call Ping()": None, "call Run()": "the plug-in crashed in Run: SIGSEGV"}),
    ("a file that is no plug-in: the file's failure", "not_a_plugin.so", [], 1,
     {"file": "exports no REALPluginMain"}),
    ("a --set value that does not fit: a fault, then the summary", "Greeter.so",
     ['--set', 'Count=99999999999', '--call', 'Greetings()'], 1,
     {"file": None, "start-up": None, "call Greetings()": "--set Count=99999999999: 99999999999 does not fit an integer",
      "properties read": None, "unloading": None}),
    ("--log on a plug-in without DebugLog: a fault, then the summary", "reports_version_8.so", ['--log', 'hi'], 1,
     {"file": None, "start-up": "start-up: reported interface version 8, not 9",
      "DebugLog hi": "the plug-in exports no DebugLog", "unloading": None}),
]
for what, plugin, arguments, status, wanted in table:
    code, lines, root = check(plugin, *arguments)
    cases = cases_of(root)
    expect(what + ": the XML is one suite whose counts match its testcases", cases is not None, lines + [str(root)])
    if cases is None:
        continue
    expect(what + ": exit status %d" % status, code == status, lines)
    expect(what + ": the summary line ends the output",
           lines and lines[-1] == ("check: clean" if status == 0 else "check: %d fault(s)" % len(faults_printed(lines))),
           lines)
    expect(what + ": testcases %s" % list(wanted), list(cases) == list(wanted), lines + [str(list(cases))])
    for name, text in wanted.items():
        message, body, _ = cases.get(name, (None, None, None))
        expect(what + ": " + name + (" fails with /%s/" % text if text else " passes"),
               (message is None) if text is None else (message is not None and text in message and text in body),
               lines + [str(cases.get(name))])
    expect(what + ": the failures hold exactly the fault lines printed",
           faults_reported(cases) == faults_printed(lines), lines + faults_reported(cases))

# A note is the testcase's output, not a failure; --strict makes it a failure.
for strict, failed in ((False, False), (True, True)):
    code, lines, root = check("greeter_unnamed_flag.so", *(["--strict"] if strict else []))
    cases = cases_of(root) or {}
    message, _, out = cases.get("start-up", (None, None, None))
    noted = "flags 0x100 hold bits 0x100"
    expect("a note%s: %s" % (" under --strict" if strict else "", "the start-up's failure" if failed else "the start-up's output"),
           (message is not None and noted in message) if failed else (message is None and out and noted in out), lines)

# What the tool takes from its command line and the plug-in gives reaches the XML escaped: markup
# characters, control bytes and bytes that are not UTF-8; the report still parses.
call = b'Greet("a&<b>\x01\x1b[31m\xff")'
code, lines, root = check("greeter_control_characters.so", "--call", os.fsdecode(call))
cases = cases_of(root)
expect("control bytes, markup and stray bytes: the XML parses", cases is not None, lines + [str(root)])
if cases is not None:
    expect("... and the call's testcase is named with them escaped",
           'call Greet("a&<b>\\x01\\x1B[31m\\xFF")' in cases, lines + list(cases))
    expect("... and the plug-in's own text stays escaped in the notes",
           any(out and 'Greeter\\nfault: forged\\x1B[31m' in out for _, _, out in cases.values()), lines)

# The plug-in's file name, which reaches the suite's name as it is, no call text's escaping before it.
with tempfile.TemporaryDirectory() as named:
    odd = os.path.join(named, os.fsdecode(b"gr\x01\xffeet.so"))
    with open(os.path.join(plugins, "Greeter.so"), "rb") as source, open(odd, "wb") as copy:
        copy.write(source.read())
    code, lines, root = check(odd, "--call", 'Greet("x")')
    expect("a file name with a control byte and a stray byte: the XML parses", cases_of(root) is not None,
           lines + [str(root)])
    if cases_of(root) is not None:
        expect("... and the suite is named with them escaped",
               root.find("testsuite").get("name") == "plugin-host --check gr\\x01\\xFFeet.so",
               lines + [root.find("testsuite").get("name")])

# Over generated texts of every kind of byte and code point (controls, markup, quotes, bytes that
# are not UTF-8, each range of UTF-8, encoded surrogates, overlong forms, noncharacters), each
# written in call notation raw or escaped at random: the XML parses; each call's testcase is named
# with the text as the check printed it; that text, read by this test's own reader of the
# notation, is the bytes the call was given, as is the plug-in's echo of it, as the check shows it.
def utf8(code):
    return chr(code).encode("utf-8", "surrogatepass")


pieces = [
    lambda r: bytes([r.randrange(0x20, 0x7F)]),  # printable ASCII, the quote and the backslash among them
    lambda r: bytes([r.choice(list(range(0x20)) + [0x7F])]),  # control bytes, NUL too
    lambda r: bytes([r.randrange(0x80, 0x100)]),  # a byte alone, no UTF-8
    lambda r: utf8(r.randrange(0x80, 0x800)),
    lambda r: utf8(r.choice([r.randrange(0x800, 0xD800), r.randrange(0xE000, 0x10000)])),
    lambda r: utf8(r.randrange(0x10000, 0x110000)),
    lambda r: utf8(r.randrange(0xD800, 0xE000)),  # an encoded surrogate
    lambda r: r.choice([b"\xC0\xAF", b"\xE0\x80\xAF", b"\xF0\x80\x80\xAF"]),  # overlong forms
    lambda r: r.choice([utf8(0xFFFE), utf8(0xFFFF), utf8(0xFDD0), utf8(0x10FFFF)]),  # noncharacters
    lambda r: r.choice([b"<", b">", b"&", b"]]>", b"'", b'"']),
]


def written(text, r):
    """The text in call notation, each byte raw or as \\xNN at random (a NUL always escaped, a quote
    doubled, a backslash as two)."""
    out = b'"'
    for byte in text:
        if byte == 0 or r.random() < 0.3:
            out += b"\\x%02X" % byte
        elif byte == ord('"'):
            out += b'""'
        elif byte == ord("\\"):
            out += b"\\\\"
        else:
            out += bytes([byte])
    return out + b'"'


def read_notation(shown):
    """This test's own reader of a quoted text as the kit shows it: "" a quote, \\n \\t \\r \\\\ \\xNN."""
    body, out, i = shown[1:-1], bytearray(), 0
    simple = {"n": b"\n", "t": b"\t", "r": b"\r", "\\": b"\\"}
    while i < len(body):
        c = body[i]
        if c == '"':
            out += b'"'
            i += 2
        elif c == "\\" and body[i + 1] == "x":
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        elif c == "\\":
            out += simple[body[i + 1]]
            i += 2
        else:
            out += c.encode("utf-8")
            i += 1
    return bytes(out)


seed = 20270102
r = random.Random(seed)
texts = [b"".join(r.choice(pieces)(r) for _ in range(r.randrange(0, 12))) for _ in range(200)]
calls = []
for text in texts:
    calls += ["--call", os.fsdecode(b"Echo(" + written(text, r) + b")")]
code, lines, root = check("Greeter.so", *calls)
cases = cases_of(root)
expect("generated texts (seed %d): the XML parses, with its counts" % seed, cases is not None, lines[-5:] + [str(root)])
shown_calls = [line[len("calling "):line.index(" on a Greeter object")] for line in lines if line.startswith("calling Echo(")]
results = [line[len("result as string: "):line.rindex(" (the host")] for line in lines if line.startswith("result as string: ")]
expect("generated texts: every call made and echoed, and the check clean",
       code == 0 and len(shown_calls) == len(texts) == len(results), lines[-5:])
for text, shown, result in zip(texts, shown_calls, results):
    argument = shown[len("Echo("):-1]
    if read_notation(argument) != text or read_notation(result) != text or (cases is not None and "call " + shown not in cases):
        expect("generated text %r: shown as %s, read back as %r, echoed as %s, and a testcase of that name"
               % (text, shown, read_notation(argument), result), False, [])
        break

# --junit reports a check, and a file it cannot write stops the tool before the check; so does a
# --call that is not a call.
for arguments, wanted in ((["--junit", "/dev/null/report.xml", "--check"], "--junit /dev/null/report.xml: cannot write it"),
                          (["--junit", "report.xml"], "--junit writes the report of a check"),
                          (["--check", "--call", "Greet("], "a call looks like Name(")):
    run = subprocess.run([host, os.path.join(plugins, "Greeter.so"), *arguments], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    out = run.stdout.decode()
    expect("refused with status 2: " + wanted, run.returncode == 2 and wanted in out and "checking" not in out, [out])

print("junit: %d failed" % len(failures))
sys.exit(1 if failures else 0)
