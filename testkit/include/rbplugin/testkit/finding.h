// What the kit finds wrong with a plug-in, one line each: a fault, or a note that is shown and
// not held against it (flag bits the interface does not name, a declaration in a form the kit
// does not read).
#pragma once

#include <stddef.h>

#include <string>

namespace sim {

struct Finding {
  bool fault;  // else a note
  std::string line;  // names the record and the entry: class 1 "Greeter", method 3 "...": ...
  size_t registration = 0;  // the index in Host::registrations of the record it is about
};

}  // namespace sim
