/*
 * Wraps test statements in a test body on a plug-in fixture.
 */
#include <rbplugin/testkit/plugin_test.h>
class TallyTest : public sim::PluginFixture {};
TEST_F(TallyTest, Block) {
// guide block
}
