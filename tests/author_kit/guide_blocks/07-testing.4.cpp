#include <rbplugin/testkit/plugin_test.h>
class ThermometerTest : public sim::PluginFixture {};
// guide block
