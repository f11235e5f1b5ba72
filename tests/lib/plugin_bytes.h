// A built plug-in's bytes, with the accessors an edit needs (by copy: the offsets may be odd), for
// tests that edit a file the way an adversary edits one.
#pragma once

#include <elf.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

using Bytes = std::vector<unsigned char>;

struct PluginBytes {
  Bytes bytes;

  explicit PluginBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  template <typename T>
  T get(size_t offset) const {
    T value;
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  template <typename T>
  void put(size_t offset, const T& value) {
    if (bytes.size() < offset + sizeof value) bytes.resize(offset + sizeof value);
    memcpy(bytes.data() + offset, &value, sizeof value);
  }
  Elf32_Ehdr header() const { return get<Elf32_Ehdr>(0); }
  size_t headerAt(int index) const { return header().e_phoff + index * sizeof(Elf32_Phdr); }
  Elf32_Phdr programHeader(int index) const { return get<Elf32_Phdr>(headerAt(index)); }
  void setProgramHeader(int index, const Elf32_Phdr& p) { put(headerAt(index), p); }
  int find(Elf32_Word type, Elf32_Word flags = 0) const {
    for (int i = 0; i < header().e_phnum; ++i)
      if (programHeader(i).p_type == type && (programHeader(i).p_flags & flags) == flags) return i;
    ADD_FAILURE() << "no program header of type " << type;
    return 0;
  }
  std::vector<Elf32_Dyn> dynamic() const {  // up to DT_NULL, which it leaves out
    std::vector<Elf32_Dyn> entries;
    for (size_t at = programHeader(find(PT_DYNAMIC)).p_offset; get<Elf32_Dyn>(at).d_tag != DT_NULL; at += sizeof(Elf32_Dyn))
      entries.push_back(get<Elf32_Dyn>(at));
    return entries;
  }
  // Appends bytes at the end of the file, at an offset of the given remainder modulo a page.
  size_t append(const Bytes& data, size_t remainder = 0) {
    size_t at = (bytes.size() + 4095) / 4096 * 4096 + remainder;
    bytes.resize(at);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return at;
  }
  // The first address above every load segment.
  uint32_t nextAddress() const {
    uint32_t address = 0;
    for (int i = 0; i < header().e_phnum; ++i)
      if (programHeader(i).p_type == PT_LOAD)
        address = std::max(address, (programHeader(i).p_vaddr + programHeader(i).p_memsz + 4095) / 4096 * 4096);
    return address;
  }
  // Moves the dynamic segment into a load segment of its own at nextAddress() (the note header
  // made one): these entries, DT_NULL, then the bytes after.
  void moveDynamic(std::vector<Elf32_Dyn> entries, const Bytes& after = {}) {
    entries.push_back({DT_NULL, {0}});
    Bytes data(entries.size() * sizeof(Elf32_Dyn));
    memcpy(data.data(), entries.data(), data.size());
    data.insert(data.end(), after.begin(), after.end());
    uint32_t address = nextAddress();
    Elf32_Off offset = append(data);
    setProgramHeader(find(PT_NOTE), {PT_LOAD, offset, address, address, Elf32_Word(data.size()),
                                     Elf32_Word(data.size()), PF_R | PF_W, 4096});
    setProgramHeader(find(PT_DYNAMIC), {PT_DYNAMIC, offset, address, address, Elf32_Word(entries.size() * sizeof(Elf32_Dyn)),
                                        Elf32_Word(entries.size() * sizeof(Elf32_Dyn)), PF_R | PF_W, 4});
  }
  // The file offset of the first dynamic entry with this tag.
  size_t dynamicEntryAt(Elf32_Sword tag) const {
    size_t at = programHeader(find(PT_DYNAMIC)).p_offset;
    for (const Elf32_Dyn& d : dynamic()) {
      if (d.d_tag == tag) return at;
      at += sizeof d;
    }
    ADD_FAILURE() << "no dynamic entry " << tag;
    return 0;
  }
  uint32_t dynamicValue(Elf32_Sword tag) const {
    for (const Elf32_Dyn& d : dynamic())
      if (d.d_tag == tag) return d.d_un.d_val;
    ADD_FAILURE() << "no dynamic entry " << tag;
    return 0;
  }
  std::string save(const std::string& name) const {
    // Named for this process too: runs of the suite side by side (the mutation tool's) share /tmp.
    std::string path = ::testing::TempDir() + "hostile_" + name + "_" + std::to_string(getpid()) + ".so";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
};
