/*
 * Checks how module coordinates and source coordinates compare, and how they print and hash.
 */
#include "coordinates/module_coordinate.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "coordinates/module_source_coordinate.hpp"

namespace vesk::coordinates {
namespace {

// Name is compared before version: "ui" 11 comes before "ui.desktop" 9 although 11 is the larger
// number.
TEST(ModuleCoordinate, OrdersByUtf16NameThenVersion) {
    // Each entry sorts before the next.
    const std::vector<ModuleCoordinate> ascending = {
        {"std", 1}, {"std", 2}, {"ui", 11}, {"ui.desktop", 9}, {"ui.desktop.kit", 9},
        // U+1F600 (surrogates D83D DE00) sorts before U+FF5E by UTF-16 code
        // unit, though after it by UTF-8 byte.
        {"\xf0\x9f\x98\x80", 1}, {"\xef\xbd\x9e", 1},
    };
    // Adjacent pairs are tested in both directions; writing the bound as i + 1 keeps the unsigned
    // size from being decremented.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(ascending[i], ascending[i + 1]) << ascending[i].toString();
        EXPECT_GT(ascending[i + 1], ascending[i]) << ascending[i].toString();
    }
    EXPECT_EQ(ModuleCoordinate("ui", 11), ModuleCoordinate("ui", 11));
    EXPECT_NE(ModuleCoordinate("ui", 11), ModuleCoordinate("ui", 9));
}

TEST(ModuleCoordinate, TextAndHash) {
    const ModuleCoordinate std1("std", 1);
    EXPECT_EQ(std1.toString(), "ModuleCoordinate[name=std, version=1]");
    // The name gives 115 * 961 + 116 * 31 + 100 = 114211, and 31 * 114211 + 1 = 3540542.
    EXPECT_EQ(std1.hashCode(), 3540542);  // 31 * "std".hashCode() + 1
    const ModuleSourceCoordinate source(std1, "std/logging/log.vesk");
    EXPECT_EQ(source.toString(),
              "ModuleSourceCoordinate[module=ModuleCoordinate[name=std, version=1], relativePath=std/logging/log.vesk]");
}

TEST(ModuleSourceCoordinate, OrdersByModuleThenPath) {
    // a has the greatest path but the lowest version, so a < b holds only when the module is
    // compared first.
    const ModuleSourceCoordinate a({"std", 1}, "std/z.vesk");
    const ModuleSourceCoordinate b({"std", 2}, "std/a.vesk");
    const ModuleSourceCoordinate c({"std", 2}, "std/b.vesk");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(c, ModuleSourceCoordinate({"std", 2}, "std/b.vesk"));
}

}  // namespace
}  // namespace vesk::coordinates
