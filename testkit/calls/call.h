// Marshalling a method call as the host makes one (the convention is session.h's): the values,
// each already of its parameter's type, as the stack words the platform's C calling convention
// lays out; the function called through a pointer of the declared result's kind; the result read
// from the register that kind returns in, and a returned handle taken over.
#pragma once

#include <string>
#include <vector>

#include <rbplugin/testkit/host.h>
#include <rbplugin/testkit/method.h>
#include <rbplugin/testkit/value.h>

namespace sim {

struct CallOutcome {
  bool ok = false;
  std::string error;  // why the call could not be made, in one line
  Value result;       // typed by the declared result; monostate for none
  bool nilHandle = false;  // a string or object result that was nil (a nil string is sim::nil, not "")
};

// `self` is the object a class method runs on (ignored for a global method); `values` are of the
// parameters' types, one for each (PluginSession::call makes sure of both).
CallOutcome invokeMethod(Host& host, const Method& method, REALobjectStruct* self, const std::vector<Value>& values);

}  // namespace sim
