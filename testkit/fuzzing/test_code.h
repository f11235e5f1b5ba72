// A fuzzed call written as a statement of a fixture's test (plugin_test.h), for an author to paste
// where the test should make it: call("Halve", {-1});
#pragma once

#include <string>
#include <vector>

#include <rbplugin/testkit/method.h>
#include <rbplugin/testkit/value.h>

namespace sim {

// A class method runs on an object named after its class, which a statement before it makes once: the fuzz run's calls
// of a class share one object, and state on it carries from call to call as it did there. A class extension's
// method runs on a new object of its class for each call: call("Graphics.Underline", {...}).
std::string testCode(const Method& method, const std::vector<Argument>& arguments);

// The statement that makes that object for a class's methods: REALobjectStruct* greeter = ...
std::string testCodeOfSelf(const std::string& className);

}  // namespace sim
