// The fuzz target of the kit's file reader, as the checker uses it (scripts/fuzz-elf, libFuzzer with the sanitizers):
// each input is read in memory and, written to a file, by path, where the static checks read it
// too (their report goes to /dev/null). The two readings must agree.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "testkit/loading/elf_file.h"

#include "checker/static_checks.h"

namespace {

std::string gScratch;

void removeScratch() { unlink(gScratch.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/elf_reader_fuzz.XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0 || freopen("/dev/null", "w", stdout) == nullptr) abort();
  close(fd);
  gScratch = name;
  atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  sim::ElfFile inMemory = sim::readElf(data, size);
  FILE* file = fopen(gScratch.c_str(), "wb");
  if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0) abort();
  if (!(sim::readElf(gScratch) == inMemory)) {
    fprintf(stderr, "the file read by path differs from its bytes read in memory\n");
    abort();
  }
  Report report(true);
  checkFile(gScratch, report);
  return 0;
}
