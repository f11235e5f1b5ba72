// Calling a registered method as the host calls one, with the platform's C calling convention:
// the object first for a class method, then the parameters in order. A string goes as the host
// string's handle, an integer, color or boolean as a 32-bit word (a boolean's byte zero-extended),
// an int64 or double as 8 bytes, a single as 4. The result comes back in eax (a handle, integer or
// color; a boolean's low byte), edx:eax (int64) or st(0) (double, single).
//
// Ownership: the strings the host makes for arguments are the host's, borrowed by the method. A
// string or object the method returns arrives locked once for the host, which takes that
// reference over; a returned handle without that reference is a fault in the ledger.
#pragma once

#include <string>
#include <vector>

#include <rbplugin/testkit/methods.h>
#include <rbplugin/testkit/value.h>

namespace sim {

struct CallOutcome {
  bool ok = false;
  std::string error;  // why the call could not be made, in one line
  Value result;       // typed by the declared result; monostate for none
  bool nilHandle = false;  // a string or object result that was nil (a nil string is sim::nil, not "")
};

// `self` is the object a class method runs on (ignored for a global method). Each argument is
// converted to its parameter's type first; nothing is called when one does not fit.
CallOutcome callMethod(Host& host, const Method& method, REALobjectStruct* self,
                       const std::vector<Value>& arguments);

// A new host object for a class method to run on: a Graphics object with the host's text style
// for "Graphics", otherwise a plain instance of the class.
REALobjectStruct* newInstance(Host& host, const std::string& className);

}  // namespace sim
