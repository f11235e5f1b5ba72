// plugin-host --check on hostile copies of the built test plug-ins, each edited here the way an
// adversary edits one: every copy gives its fault line, the summary and exit status 1, never a
// signal, an abort, a hang or "check: clean" (in the sanitized build too).
#define _FILE_OFFSET_BITS 64  // for a file of 3 GiB
#include <elf.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lib/plugin_bytes.h"

namespace {

struct Checked {
  int status;  // the exit status, or -1 when it did not exit by itself
  std::string output;
};

Checked check(const std::string& path) {
  std::string command = "timeout 60 " PLUGIN_HOST_PATH " --check '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A built test plug-in, to be edited.
struct Plugin : PluginBytes {
  explicit Plugin(const std::string& name) : PluginBytes(std::string(TEST_PLUGINS_DIR "/") + name) {}
};

// An edited copy of the dynamic segment appended to the file, where only its header's file
// offset points: the loader still reads the real one at its address.
void pointDynamicAtEditedCopy(Plugin& p, const std::function<bool(Elf32_Dyn&)>& keep) {
  std::vector<Elf32_Dyn> copy;
  for (Elf32_Dyn d : p.dynamic())
    if (keep(d)) copy.push_back(d);
  copy.push_back({DT_NULL, {0}});
  Bytes data(copy.size() * sizeof(Elf32_Dyn));
  memcpy(data.data(), copy.data(), data.size());
  Elf32_Phdr dynamic = p.programHeader(p.find(PT_DYNAMIC));
  dynamic.p_offset = p.append(data);
  p.setProgramHeader(p.find(PT_DYNAMIC), dynamic);
}

// DT_NEEDED entries, each naming the text at a string-table offset.
std::vector<Elf32_Dyn> needing(size_t count, uint32_t name) { return std::vector<Elf32_Dyn>(count, {DT_NEEDED, {name}}); }

struct Hostile {
  const char* name;
  const char* plugin;           // the built test plug-in it is made from
  std::function<void(Plugin&)> edit;
  const char* fault;            // the fault line, after "fault: PATH: " for a file that cannot be read
};

const Hostile kHostile[] = {
    {"dynamic_copy_without_cxx_runtime", "greeter_needs_cxx_runtime.so",
     [](Plugin& p) { pointDynamicAtEditedCopy(p, [](Elf32_Dyn& d) { return d.d_tag != DT_NEEDED; }); },
     ": its dynamic segment is at file offset 0x[0-9a-f]+ by its header but at 0x[0-9a-f]+ by its address "
     "0x[0-9a-f]+, where the loader reads it$"},
    {"dynamic_copy_without_text_relocations", "greeter_text_relocations.so",
     [](Plugin& p) {
       pointDynamicAtEditedCopy(p, [](Elf32_Dyn& d) {
         if (d.d_tag == DT_FLAGS) d.d_un.d_val &= ~DF_TEXTREL;
         return d.d_tag != DT_TEXTREL;
       });
     },
     ": its dynamic segment is at file offset 0x[0-9a-f]+ by its header but at "},
    {"dynamic_address_outside_the_file", "Greeter.so",
     [](Plugin& p) {
       Elf32_Phdr dynamic = p.programHeader(p.find(PT_DYNAMIC));
       dynamic.p_vaddr = 0x7ffff000;
       p.setProgramHeader(p.find(PT_DYNAMIC), dynamic);
     },
     ": its dynamic segment's address 0x7ffff000 is not in a load segment's file bytes$"},
    // The loader reads entries up to DT_NULL, not to the header's size: here one entry, with the
    // needed libraries moved past it (a sanitized build's plug-in needs the sanitizer runtime).
    {"dynamic_size_of_one_entry", "greeter_needs_cxx_runtime.so",
     [](Plugin& p) {
       std::vector<Elf32_Dyn> entries = p.dynamic();
       std::stable_partition(entries.begin(), entries.end(), [](const Elf32_Dyn& d) { return d.d_tag != DT_NEEDED; });
       Elf32_Phdr dynamic = p.programHeader(p.find(PT_DYNAMIC));
       for (size_t i = 0; i < entries.size(); ++i) p.put(dynamic.p_offset + i * sizeof(Elf32_Dyn), entries[i]);
       dynamic.p_filesz = dynamic.p_memsz = sizeof(Elf32_Dyn);
       p.setProgramHeader(p.find(PT_DYNAMIC), dynamic);
     },
     "^fault: needs (libstdc\\+\\+\\.so\\.6, the C\\+\\+ runtime|libasan|libclang_rt\\.asan)"},
    {"cut_inside_the_writable_segment", "Greeter.so",
     [](Plugin& p) {
       Elf32_Phdr data = p.programHeader(p.find(PT_LOAD, PF_W));
       p.bytes.resize(data.p_offset + data.p_filesz / 2);
     },
     ": its load segment [0-9]+ \\(file bytes 0x[0-9a-f]+ to 0x[0-9a-f]+\\) runs past the end of the file "
     "\\(0x[0-9a-f]+ bytes\\)$"},
    {"load_segment_over_the_one_before", "Greeter.so",
     [](Plugin& p) {
       int second = p.find(PT_LOAD, PF_X);
       Elf32_Phdr code = p.programHeader(second);
       code.p_vaddr = code.p_paddr = p.programHeader(p.find(PT_LOAD)).p_vaddr + 0x1000 + code.p_offset % 0x1000;
       p.setProgramHeader(second, code);
     },
     ": its load segment 2 at 0x1[0-9a-f]{3} is not on pages above the load segment before it$"},
    // Each names the first needed library less its first two letters: not the C library.
    {"50000_needed_libraries", "Greeter.so",
     [](Plugin& p) {
       std::vector<Elf32_Dyn> entries = needing(50000, p.dynamicValue(DT_NEEDED) + 2), own = p.dynamic();
       entries.insert(entries.end(), own.begin(), own.end());
       p.moveDynamic(entries);
     },
     ": its dynamic segment has more entries than the checker's bound of 4096$"},
    // 4000 libraries (within the bound of entries), each named by the same 8 KiB text.
    {"4000_long_library_names", "Greeter.so",
     [](Plugin& p) {
       std::vector<Elf32_Dyn> own = p.dynamic();
       uint32_t name = p.nextAddress() + (4000 + own.size() + 1) * sizeof(Elf32_Dyn);
       std::vector<Elf32_Dyn> entries = needing(4000, name - p.dynamicValue(DT_STRTAB));
       entries.insert(entries.end(), own.begin(), own.end());
       Bytes text(8192, 'x');
       text.push_back(0);
       p.moveDynamic(entries, text);
     },
     ": its names add up to more bytes than the checker's bound of 16 MiB$"},
    {"50000_dynamic_headers", "Greeter.so",
     [](Plugin& p) {
       Elf32_Ehdr header = p.header();
       Bytes headers(p.bytes.begin() + header.e_phoff, p.bytes.begin() + header.e_phoff + header.e_phnum * sizeof(Elf32_Phdr));
       Elf32_Phdr dynamic = p.programHeader(p.find(PT_DYNAMIC));
       for (int i = 0; i < 50000; ++i)
         headers.insert(headers.end(), reinterpret_cast<unsigned char*>(&dynamic), reinterpret_cast<unsigned char*>(&dynamic + 1));
       header.e_phoff = p.append(headers);
       header.e_phnum = headers.size() / sizeof(Elf32_Phdr);
       p.put(0, header);
     },
     ": has 500[0-9]{2} program headers, more than the checker's bound of 256$"},
    {"70000_symbols", "Greeter.so",
     [](Plugin& p) {
       p.put<Elf32_Sword>(p.dynamicEntryAt(DT_GNU_HASH), DT_DEBUG);  // so that the classic table counts them
       p.put<uint32_t>(p.dynamicValue(DT_HASH) + 4, 70000);
     },
     ": has 70000 dynamic symbols, more than the checker's bound of 65536$"},
    // A GNU hash table of one bucket whose chain has no end bit in a quarter of a megabyte of
    // words, all of them in a load segment: the count stops one past the bound.
    {"gnu_hash_chain_without_an_end", "Greeter.so",
     [](Plugin& p) {
       std::vector<Elf32_Dyn> entries = p.dynamic();
       uint32_t table = p.nextAddress() + (entries.size() + 1) * sizeof(Elf32_Dyn);
       for (Elf32_Dyn& d : entries)
         if (d.d_tag == DT_GNU_HASH) d.d_un.d_ptr = table;
       // 1 bucket, hashed symbols from 1, 1 bloom word, its shift; the bloom word; the bucket.
       const uint32_t start[] = {1, 1, 1, 6, 0, 1};
       Bytes hash(sizeof start + 65536 * sizeof(uint32_t));  // then chain words of 0, none the end
       memcpy(hash.data(), start, sizeof start);
       p.moveDynamic(entries, hash);
     },
     ": has 65537 dynamic symbols, more than the checker's bound of 65536$"},
    // One library's versions in 2000 records, linked one after another.
    {"2000_version_records", "Greeter.so",
     [](Plugin& p) {
       std::vector<Elf32_Dyn> entries = p.dynamic();
       uint32_t records = p.nextAddress() + (entries.size() + 1) * sizeof(Elf32_Dyn);
       for (Elf32_Dyn& d : entries)
         if (d.d_tag == DT_VERNEED) d.d_un.d_ptr = records;
       Elf32_Verneed need = p.get<Elf32_Verneed>(p.dynamicValue(DT_VERNEED));
       Elf32_Vernaux version = p.get<Elf32_Vernaux>(p.dynamicValue(DT_VERNEED) + need.vn_aux);
       need.vn_aux = sizeof need;
       need.vn_next = 0;
       Bytes chain(sizeof need + 2000 * sizeof version);
       memcpy(chain.data(), &need, sizeof need);
       for (int i = 0; i < 2000; ++i) {
         version.vna_next = i < 1999 ? sizeof version : 0;
         memcpy(chain.data() + sizeof need + i * sizeof version, &version, sizeof version);
       }
       p.moveDynamic(entries, chain);
     },
     ": its version needs have more records than the checker's bound of 1024$"},
};

void PrintTo(const Hostile& hostile, std::ostream* out) { *out << hostile.name; }

class HostileFile : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileFile, GivesItsFaultAndNoMore) {
  Plugin plugin(GetParam().plugin);
  ASSERT_GT(plugin.bytes.size(), sizeof(Elf32_Ehdr));
  GetParam().edit(plugin);
  std::string path = plugin.save(GetParam().name);
  Checked run = check(path);
  unlink(path.c_str());
  std::istringstream lines(run.output);
  std::vector<std::string> faults;  // a sanitized build's plug-in also needs the sanitizer runtimes
  std::string last;
  for (std::string line; std::getline(lines, line); last = line)
    if (line.rfind("fault: ", 0) == 0) faults.push_back(line);
  EXPECT_EQ(run.status, 1) << run.output;
  std::string pattern = GetParam().fault[0] == '^' ? GetParam().fault : "^fault: " + path + GetParam().fault;
  EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](auto& f) { return std::regex_search(f, std::regex(pattern)); }))
      << pattern << "\n" << run.output;
  EXPECT_EQ(last, "check: " + std::to_string(faults.size()) + " fault(s)") << run.output;
}

INSTANTIATE_TEST_SUITE_P(Edits, HostileFile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileFile, ReadErrorIsOneFault) {
  Checked run = check("/proc/self/mem");  // the checker's own memory, whose first page is not mapped
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "checking /proc/self/mem\nfault: /proc/self/mem: cannot be read: Input/output error\n"
                        "check: 1 fault(s)\n");
}

// A file beyond the bound is not read at all: 3 GiB would not fit in the checker's memory.
TEST(HostileFile, FileBeyondTheBoundIsNotRead) {
  std::string path = Plugin("Greeter.so").save("3_GiB");
  ASSERT_EQ(truncate(path.c_str(), off_t(3) << 30), 0);
  Checked run = check(path);
  unlink(path.c_str());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "checking " + path + "\nfault: " + path + ": is larger than 64 MiB\ncheck: 1 fault(s)\n");
}

// Program headers at an odd offset are read like any others: the report is the original's.
TEST(HostileFile, OddOffsetsReadAsAnyOther) {
  Plugin plugin("Greeter.so");
  Elf32_Ehdr header = plugin.header();
  header.e_phoff = plugin.append(Bytes(plugin.bytes.begin() + header.e_phoff,
                                       plugin.bytes.begin() + header.e_phoff + header.e_phnum * sizeof(Elf32_Phdr)), 1);
  plugin.put(0, header);
  std::string path = plugin.save("odd_offsets");
  Checked original = check(TEST_PLUGINS_DIR "/Greeter.so"), odd = check(path);
  unlink(path.c_str());
  EXPECT_EQ(odd.status, original.status);
  auto report = [](const std::string& output) { return output.substr(output.find('\n')); };  // past "checking PATH"
  EXPECT_EQ(report(odd.output), report(original.output));
}

}  // namespace
