/*
 * Gives test statements a fixture-based test body to compile in.
 */
#include <rbplugin/testkit/plugin_test.h>
class ThermometerTest : public sim::PluginFixture {};
TEST_F(ThermometerTest, Block) {
// guide block
}
