/*
 * Checks the generated entries of the colour functions in two ways. One test compares the keys
 * linked for their owner with the identifiers found in the binding module's source, so a call
 * present on one side alone is caught. The others invoke entries through the binding runtime and
 * compare boxed results or failure messages with known values.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/binding_linkage.hpp"
#include "bridge/generated_table.hpp"
#include "bridge/jar_binding_result.hpp"
#include "generated/entry_calls.hpp"
#include "jvm/boxes.hpp"
#include "jvm/host_string.hpp"

namespace vesk::generated::binding {
namespace {

// An unreadable file gives an empty text; callIds then finds nothing and the count check in the
// first test fails.
std::string text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The call identifiers a binding module text names.
std::set<std::string> callIds(const std::string& path) {
    const std::string source = text(path);
    const std::regex id("\"(java-v19:[^\"]+)\"");
    std::set<std::string> ids;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), id); it != std::sregex_iterator(); ++it) {
        ids.insert((*it)[1].str());
    }
    return ids;
}

constexpr const char* colorMath = "dev.vesklanguage.theme.ColorMath";

// The colour functions share the one generated table with every other binding.
TEST(ColorMathCalls, MatchTheBindingModuleText) {
    const auto table = linkedCalls();
    const std::set<std::string> declared = callIds(VESK_MODULES_DIR "/ui/theme/internal/ColorMath.vesk");
    // Without this count two empty sets would compare equal below.
    ASSERT_EQ(declared.size(), 7u);
    std::set<std::string> keys;
    for (const auto& [key, call] : table.calls) {
        if (call->declaration()->owner() != colorMath) {
            continue;
        }
        keys.insert(key);
        // Kind, owner, member and descriptor of the key are those of the declaration.
        const auto& declaration = *call->declaration();
        EXPECT_TRUE(key.ends_with(":static_method:" + declaration.owner() + ":" + declaration.name() + ":" +
                                  declaration.descriptor()))
            << key;
    }
    EXPECT_EQ(keys, declared);
}

// The entries as the binding runtime calls them: converted arguments in, the
// member's result boxed, its failure passed on unchanged.
class ColorMathEntries : public testing::Test {
protected:
    bridge::ResultPtr call(const std::string& member, const std::vector<jvm::Ref>& arguments) {
        return entries::callEntry(*runtime, colorMath, member, arguments);
    }
    // The reference points into the result, so the result must live through the whole expression
    // that uses it.
    static const jvm::Ref& value(const bridge::ResultPtr& result) {
        return result->as<bridge::JarBindingResult::Scalar>().value();
    }
    std::shared_ptr<bridge::JvmJarBindingRuntime> runtime =
        std::dynamic_pointer_cast<bridge::JvmJarBindingRuntime>(BindingLinkage().closedWorld());
};

TEST_F(ColorMathEntries, CallTheMembers) {
    ASSERT_NE(runtime, nullptr);
    const auto blue = jvm::integerOf(0x2563EBFF);
    // Six digits get an opaque alpha: #2563eb becomes 0x2563EBFF.
    EXPECT_EQ(value(call("parse", {jvm::String::of("#2563eb")}))->toString(), std::to_string(0x2563EBFF));
    EXPECT_EQ(value(call("format", {blue}))->toString(), "#2563EBFF");
    EXPECT_EQ(value(call("alpha", {jvm::integerOf(0x80)}))->toString(), jvm::Double::of(128 / 255.0)->toString());
    // Opacity replaces the alpha byte instead of scaling it: 0.5 * 255 rounds to 128, or 0x80,
    // where scaling 0x44 would give 0x22.
    EXPECT_EQ(value(call("opacity", {jvm::integerOf(0x11223344), jvm::Double::of(0.5)}))->toString(),
              std::to_string(0x11223380));
    // -1 is 0xFFFFFFFF, opaque white. Halfway from 0x00 to 0xFF is 0x80, and the cast turns the
    // unsigned pattern into the signed value the box holds.
    EXPECT_EQ(value(call("mix", {jvm::integerOf(0x000000FF), jvm::integerOf(-1), jvm::Double::of(0.5)}))->toString(),
              std::to_string(static_cast<std::int32_t>(0x808080FFU)));
    EXPECT_EQ(value(call("contrast", {jvm::integerOf(0x000000FF), jvm::integerOf(-1)}))->toString(), "21.0");
    EXPECT_EQ(value(call("tone", {blue, jvm::Double::of(0.5), jvm::Double::of(1.0)}))->toString(),
              std::to_string(0x1754DBFF));
}

TEST_F(ColorMathEntries, PassTheMembersFailuresOn) {
    const auto failure = [&](const std::string& member, const std::vector<jvm::Ref>& arguments) {
        return entries::memberFailure([&] { return call(member, arguments); });
    };
    EXPECT_EQ(failure("parse", {nullptr}), "Expected #RRGGBB or #RRGGBBAA");
    // One trailing space is enough for a refusal: the text is not trimmed.
    EXPECT_EQ(failure("parse", {jvm::String::of("#2563EB ")}), "Expected #RRGGBB or #RRGGBBAA");
    EXPECT_EQ(failure("opacity", {jvm::integerOf(0), jvm::Double::of(1.5)}), "Color parameter out of range");
    // The first colour is 0, so its alpha is 0 and the pair is not opaque.
    EXPECT_EQ(failure("contrast", {jvm::integerOf(0), jvm::integerOf(-1)}),
              "Contrast requires opaque, composited colors");
}

}  // namespace
}  // namespace vesk::generated::binding
