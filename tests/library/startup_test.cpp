#include "tests/library/interface_numbers.h"
#include "tests/library/library_fixtures.h"

using ::testing::ElementsAre;

// Each test sets up its host, then starts the library.
class StartUpTest : public UnstartedLibraryTest {};

TEST_F(StartUpTest, StartUpReportsVersionReadsHostVersionThenRegisters) {
  host.hostVersion = 2011.04;
  start();
  EXPECT_THAT(eventNames(host),
              ElementsAre("lookup RegisterPluginVersion", "call RegisterPluginVersion",
                          "lookup REALGetRBVersion", "call REALGetRBVersion",
                          "lookup PluginRegisterClassExtension", "call PluginRegisterClassExtension"));
  EXPECT_EQ(host.calls()[0].args, std::vector<uint64_t>{iface::kInterfaceVersion});
  EXPECT_EQ(host.interfaceVersion, iface::kInterfaceVersion);
  EXPECT_EQ(data<double>("rbversion_rbversion"), 2011.04);
  EXPECT_EQ(data<REALResolver>("gResolver"), &sim::Host::resolve);
  ASSERT_EQ(host.registrations.size(), 1u);
  EXPECT_EQ(host.registrations[0].second, &data<REALclassDefinition>("GraphicsClass"));
}

TEST_F(StartUpTest, StartUpOnAHostWithoutAnyEntryStillRunsPluginEntry) {
  host.hideAll();
  start();
  EXPECT_THAT(eventNames(host), ElementsAre("lookup RegisterPluginVersion", "lookup REALGetRBVersion",
                                            "lookup PluginRegisterClassExtension"));
  EXPECT_EQ(data<double>("rbversion_rbversion"), 0.0);
  EXPECT_EQ(host.interfaceVersion, -1);
  EXPECT_TRUE(host.registrations.empty());
}

TEST_F(StartUpTest, AMissingVersionEntrySkipsOnlyItsOwnStep) {
  host.hide("RegisterPluginVersion");
  start();
  EXPECT_EQ(host.interfaceVersion, -1);
  EXPECT_EQ(data<double>("rbversion_rbversion"), host.hostVersion);
  EXPECT_EQ(host.registrations.size(), 1u);
}

TEST_F(StartUpTest, EachStartUpAsksForTheStartUpEntriesAgain) {
  start();
  plugin.start();
  EXPECT_EQ(host.lookups("RegisterPluginVersion"), 2);
  EXPECT_EQ(host.lookups("REALGetRBVersion"), 2);
  EXPECT_EQ(host.lookups("PluginRegisterClassExtension"), 1);  // the wrapper's cell holds it
  EXPECT_EQ(host.registrations.size(), 2u);
}
