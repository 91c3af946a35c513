/*
 * Pins the exact text of authored keys. Declaration and member keys are built from length-prefixed
 * pieces, and further keys are made by appending suffixes to an existing key, so a change in one
 * format carries into the keys built on top of it.
 */
#include "core/identity/authored_key.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using Key = CoreAuthoredKey;

// The length counts UTF-16 units while the text stays UTF-8: two CJK characters take six bytes but
// count 2, and one character outside the basic plane takes four bytes and also counts 2.
TEST(CoreAuthoredKey, NetstringsCountUtf16Units) {
    EXPECT_EQ(Key::netstring(""), "0:");
    EXPECT_EQ(Key::netstring("ui"), "2:ui");
    EXPECT_EQ(Key::netstring("\xE5\x90\x8D\xE5\x89\x8D"), "2:\xE5\x90\x8D\xE5\x89\x8D");  // two CJK characters
    EXPECT_EQ(Key::netstring("\xF0\x9F\x98\x80"), "2:\xF0\x9F\x98\x80");                  // one surrogate pair
}

TEST(CoreAuthoredKey, DeclarationAndMemberKeys) {
    const coordinates::ModuleSourceCoordinate file(coordinates::ModuleCoordinate("ui", 11), "ui/key.vesk");
    const std::string owner = Key::declaration(file, "ui", Key::DeclarationKind::AGGREGATE, "Key", "Key");
    // The 22 covers the nested file coordinate: 4 for "2:ui", 4 for "2:11" and 14 for
    // "11:ui/key.vesk". The run "1111:" is therefore the text 11 followed by the next length 11.
    EXPECT_EQ(owner, "authored/22:2:ui2:1111:ui/key.vesk2:ui9:aggregate3:Key3:Key");
    // The whole owner key, 59 characters, is embedded as one piece.
    EXPECT_EQ(Key::member(owner, Key::MemberKind::METHOD, "connect", "connect(T)"),
              "authored/59:authored/22:2:ui2:1111:ui/key.vesk2:ui9:aggregate3:Key3:Key6:METHOD7:connect10:connect(T)");

    const coordinates::ModuleSourceCoordinate layout(coordinates::ModuleCoordinate("ui", 11), "ui/layout.vesk");
    EXPECT_EQ(Key::declaration(layout, "ui", Key::DeclarationKind::ENUM, "MainAlignment", "MainAlignment"),
              "authored/25:2:ui2:1114:ui/layout.vesk2:ui4:enum13:MainAlignment13:MainAlignment");

    const std::vector<std::string> parameters{"Boolean", "List<T>"};
    EXPECT_EQ(Key::signature("enabled", parameters), "enabled(Boolean,List<T>)");
    EXPECT_EQ(Key::signature("run", {}), "run()");
}

TEST(CoreAuthoredKey, SuffixesChain) {
    const std::string method = "authored/7:owner-k6:METHOD3:run5:run()";
    EXPECT_EQ(Key::implicitConstructor("authored/k"), "authored/k/constructor");
    EXPECT_EQ(Key::defaultImplementation("authored/m"), "authored/m/default");
    EXPECT_EQ(Key::fieldInitializer("authored/f"), "authored/f/initializer");
    const std::string argument = Key::parameterDefault(method, 5);
    EXPECT_EQ(argument, method + "/argument/5");

    // Each segment becomes a slash, three netstrings and a plain index. That leading slash
    // explains the double one after "/lambda/".
    const std::vector<Key::PathSegment> path{{"arguments", "Lambda", "unique", 0},
                                             {"value", "IfStatement", std::string(64, 'a'), 2}};
    const std::string lambda = Key::lambda(argument, path);
    EXPECT_EQ(lambda, argument + "/lambda//9:arguments6:Lambda6:unique:0/5:value11:IfStatement64:" +
                          std::string(64, 'a') + ":2");
    // A nested lambda takes the outer lambda's full key as its prefix, without a length.
    const std::vector<Key::PathSegment> inner{{"implementation", "Lambda", "unique", 1}};
    EXPECT_EQ(Key::lambda(lambda, inner), lambda + "/lambda//14:implementation6:Lambda6:unique:1");
    // Without a segment, nothing would tell two lambdas of one method apart.
    EXPECT_EQ(outcome([&] { return Key::lambda(method, {}); }), "ArgumentError: lambda path must not be empty");
}

TEST(CoreAuthoredKey, ConformanceNames) {
    EXPECT_EQ(Key::conformanceName("std.core.Number", "java.base.io.Serializable"),
              "std.core.Number : java.base.io.Serializable");
}

}  // namespace
}  // namespace vesk::core
