/*
 * Runs the parse command on real files and checks its three results: the exit code, the tree dumps
 * on the first stream and the diagnostics on the second. Each test builds its input in the
 * fixture's temporary directory, hands the paths to runParse with two string streams, and searches
 * the text they collected.
 */
#include "compiler/driver/parse_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vesk::compiler {
namespace {

class ParseCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name keeps the tests of one run apart, since they share the seed.
        directory_ = std::filesystem::temp_directory_path() /
                     ("veskc-parse-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // ofstream creates no folders, so the parent of a nested name such as `tree/a.vesk` must exist
    // before the call.
    std::string write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = directory_ / name;
        // Binary mode keeps a line break as one byte on every platform. The temporary stream
        // closes at the end of the statement, so the text is written out before the path is used.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::filesystem::path directory_;
};

TEST_F(ParseCommandTest, CleanFilesExitZeroAndDumpTheirTrees) {
    const std::vector<std::string> files{write("a.vesk", "package a\n"), write("b.vesk", "package b\nfun f() { }\n")};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runParse(files, ParseOptions{true}, out, err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("== " + files[0] + "\nroot: File"), std::string::npos);
    EXPECT_NE(out.str().find("FunctionDecl 'f'"), std::string::npos);
}

TEST_F(ParseCommandTest, ErrorsOfEveryFileArePrintedAndExitOne) {
    const std::vector<std::string> files{write("bad.vesk", "package p\nfun f() { a b }\n"),
                                         write("good.vesk", "package p\n"),
                                         write("worse.vesk", "fun g( {\n")};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runParse(files, ParseOptions{}, out, err), 1);
    EXPECT_EQ(out.str(), "");
    // Counting columns from 1, the `b` of `fun f() { a b }` is at 13, the token that needed a new
    // line before it.
    EXPECT_NE(err.str().find(files[0] + ":2:13: error[VESK-COMPILE-EXPECTED-STATEMENT-END]"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(files[2] + ":1:8: error[VESK-COMPILE-EXPECTED-NAME]"), std::string::npos) << err.str();
    // One error from each of the two bad files; the clean file between them adds none.
    EXPECT_NE(err.str().find("2 errors\n"), std::string::npos) << err.str();
}

TEST_F(ParseCommandTest, FoldersStandForTheModuleTextsBelowThem) {
    std::filesystem::create_directories(directory_ / "tree" / "sub");
    // Written before `a.vesk`, so the order checked below cannot come from the order of creation.
    write("tree/sub/b.vesk", "package sub\nfun f( {\n");
    write("tree/a.vesk", "package a\n");
    write("tree/notes.txt", "not a module text {");
    const std::vector<std::string> paths{(directory_ / "tree").string()};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runParse(paths, ParseOptions{true}, out, err), 1);
    EXPECT_LT(out.str().find("a.vesk"), out.str().find("b.vesk"));
    EXPECT_EQ(out.str().find("notes.txt"), std::string::npos);
    EXPECT_NE(err.str().find("b.vesk:2:8: error[VESK-COMPILE-EXPECTED-NAME]"), std::string::npos) << err.str();
}

TEST_F(ParseCommandTest, EmptyFileIsClean) {
    const std::vector<std::string> files{write("empty.vesk", "")};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runParse(files, ParseOptions{}, out, err), 0) << err.str();
}

TEST_F(ParseCommandTest, UnreadableFileIsAnError) {
    // Never written, so there is no text to point into, and the message carries no line or column.
    const std::vector<std::string> files{(directory_ / "missing.vesk").string()};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runParse(files, ParseOptions{}, out, err), 1);
    EXPECT_NE(err.str().find("missing.vesk: error: cannot read"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace vesk::compiler
