// What the kit reads of each file named on the command line, and whether the dynamic loader of
// this process's kind takes the file, one block per file for elf_oracle_test.py to hold against
// readelf. The loader is tried in a child (dlopen, lazy binding), since a mutated file may crash
// it or run code of its own; a child that does not finish in a few seconds counts as refused.
#include <dlfcn.h>
#include <elf.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "testkit/loading/elf_file.h"
#include <rbplugin/wrappers.h>

#include "checker/linkage_names.h"

namespace {

// The entry point the host looks up, by the library's own declaration of it.
const char* const kEntryPoint = RB_DECLARED_NAME(REALPluginMain);

// A name as one word: bytes outside printable ASCII, the backslash and the space as \xHH.
std::string word(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c > ' ' && c < 0x7f && c != '\\') {
      out += char(c);
    } else {
      char escaped[5];
      snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out.empty() ? "\\x" : out;  // an empty name is still a word
}

// What the loader made of the file in a child: "refused", "crashed", or "loads" followed by
// whether its own lookup (dlsym) finds the entry point, "entry" or "no-entry" ("entry-crashed"
// when the lookup crashes on the file's spoiled symbols).
std::string loaderVerdict(const std::string& path) {
  // Without a slash dlopen would search the library path for the name.
  std::string named = path.find('/') == std::string::npos ? "./" + path : path;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "unknown";
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    alarm(30);  // a file that sends the loader into a loop; a loaded machine may take seconds over a sound one
    // The file's own output (a constructor's) must not mix with the blocks.
    if (!freopen("/dev/null", "w", stdout)) _exit(3);
    void* handle = dlopen(named.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) _exit(1);
    if (write(pipeEnds[1], "L", 1) != 1) _exit(3);
    bool found = dlsym(handle, kEntryPoint) != nullptr;
    _exit(write(pipeEnds[1], found ? "E" : "N", 1) == 1 ? 0 : 3);
  }
  close(pipeEnds[1]);
  char said[2] = {};
  ssize_t n = child < 0 ? 0 : read(pipeEnds[0], said, 1);
  if (n == 1) n += read(pipeEnds[0], said + 1, 1);
  close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return "unknown";
  if (n == 2) return said[1] == 'E' ? "loads entry" : "loads no-entry";
  if (n == 1) return "loads entry-crashed";
  return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? "refused" : "crashed";
}

void dump(const char* path) {
  sim::ElfFile elf = sim::readElf(std::string(path));
  printf("file %s\n", path);
  printf("loader %s\n", loaderVerdict(path).c_str());
  if (!elf.problem.empty()) {
    printf("problem %s\nend\n", word(elf.problem).c_str());
    return;
  }
  for (const std::string& library : elf.needed) printf("needed %s\n", word(library).c_str());
  printf("stack %d %d\n", elf.stackMarked, elf.executableStack);
  printf("textrel %d\n", elf.textRelocations);
  if (!elf.symbolProblem.empty()) printf("symbolproblem %s\n", word(elf.symbolProblem).c_str());
  if (!elf.lookupProblem.empty()) printf("lookupproblem %s\n", word(elf.lookupProblem).c_str());
  for (const sim::ElfFile::Symbol& s : elf.symbols)
    printf("symbol %s %d %d %u %u 0x%x %s\n", word(s.name).c_str(), s.defined, s.global, unsigned(s.type), s.size,
           s.value, word(s.version).c_str());
  printf("end\n");
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_DFL);
  for (int i = 1; i < argc; ++i) dump(argv[i]);
  return 0;
}
