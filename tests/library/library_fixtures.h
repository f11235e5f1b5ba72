// Tests load the real built plug-in into the simulated host, as the host would, with the test
// kit's fixture: a fresh host per test and the reference ledger checked after it.
//
// Unlike an author's tests, these call the library's functions directly. Those are the functions
// of the instance linked into the test binary, so the plug-in is loaded in place, sharing that
// instance, and each test runs in a process of its own (a cell, once filled, stays filled).
#pragma once

#include <dlfcn.h>
#include <sys/mman.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rbplugin/console_flags.h>
#include <rbplugin/registration.h>
#include <rbplugin/debug_log.h>
#include <rbplugin/exceptions.h>
#include <rbplugin/memory_block.h>
#include <rbplugin/strings.h>
#include <rbplugin/wrappers.h>
#include "testkit/loading/plugin_library.h"
#include <rbplugin/testkit/plugin_test.h>
#include <rbplugin/testkit/host.h>

// The library on a fresh host, not yet started: each test sets up its host, then starts it.
class UnstartedLibraryTest : public sim::PluginFixture {
 protected:
  void SetUp() override {}

  void start() {
    ASSERT_TRUE(plugin.load(PLUGIN_PATH, sim::PluginLibrary::Instance::kShared)) << plugin.error();
    plugin.start();
  }
  // Data is read at its address inside the plug-in.
  template <typename T>
  T& data(const char* name) {
    void* address = plugin.symbol(name);
    EXPECT_NE(address, nullptr) << name;
    return *static_cast<T*>(address);
  }
};

// Most tests begin with a plug-in that has started on a host with every entry.
class StartedLibraryTest : public UnstartedLibraryTest {
 protected:
  void SetUp() override {
    UnstartedLibraryTest::SetUp();
    start();
    host.clearEvents();
  }
};

inline std::vector<std::string> shownCalls(const sim::Host& host) {
  std::vector<std::string> out;
  for (auto& e : host.calls()) out.push_back(e.shown);
  return out;
}
inline std::vector<std::string> eventNames(const sim::Host& host) {
  std::vector<std::string> out;
  for (auto& e : host.events()) out.push_back((e.kind == sim::Event::kLookup ? "lookup " : "call ") + e.name);
  return out;
}
inline uint32_t word(const void* p) { return uint32_t(uintptr_t(p)); }
// A page that faults when read: memory that must not be read at all.
inline void* unreadablePage() { return mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }
