/*
 * Checks that a file's content is replaced as a whole or not at all, both through the single call
 * replaceFile and through the FileReplacement writer. Each fixture test works in a folder of its
 * own, reads the target back and lists what else lies beside it, so a leftover temporary file
 * shows up. One test kills a forked child halfway to imitate a crash. The last tests pin down
 * which failure kind and step are reported, and how system error numbers map to kinds.
 */
#include "platform/storage/file_replacement.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vesk::platform::storage {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after the process id and the test, so that parallel test
// processes do not meet. SetUp removes what an earlier run with the same name may have left.
class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vesk-replace-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        // Entries cannot be removed from a folder its owner may not write to, so the rights come
        // back before the removal.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }

    static std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
    // A file that cannot be opened reads as empty, so only a comparison with non-empty text also
    // proves that the file exists.
    static std::string contentOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The temporary stream is destroyed at the end of the statement, so the content is written out
    // before the next line runs.
    static void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // The entries of the folder other than `kept`.
    [[nodiscard]] std::vector<std::string> strays(const std::string& kept) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_)) {
            if (entry.path().filename() != kept) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    fs::path root_;
};

TEST_F(FileReplacementTest, ReplacesTheContentAndKeepsThePermissions) {
    const fs::path target = root_ / "settings.json";
    // Longer than the new content, so that writing over it in place without shortening the file
    // would leave a visible tail.
    put(target, "old content that is longer");
    ::chmod(target.c_str(), 0640);
    replaceFile(target, bytes("new"));
    EXPECT_EQ(contentOf(target), "new");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_TRUE(strays("settings.json").empty());
}

TEST_F(FileReplacementTest, CreatesTheParentDirectoriesAndEmptyFiles) {
    const fs::path target = root_ / "a" / "b" / "empty.txt";
    replaceFile(target, {});
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

// The old content survives a crash after the new bytes are on disk but before
// they replace it: the process is killed at that very point.
TEST_F(FileReplacementTest, KillBetweenWriteAndRenameKeepsTheOldContent) {
    const fs::path target = root_ / "state.txt";
    put(target, "old");
    // The kill has to hit a child process, so that the parent survives to look at the file.
    const ::pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL cannot be caught, so no destructor tidies up, just as in a crash. If the
        // callback were not run, the child would exit normally and the WIFSIGNALED check would
        // fail.
        replaceFile(target, bytes("new content"), [] { ::raise(SIGKILL); });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(contentOf(target), "old");
}

// A replacing writer: pieces written, synced, committed; one dropped without
// a commit leaves the file as it was.
TEST_F(FileReplacementTest, WriterReplacesOnCommitOnly) {
    const fs::path target = root_ / "log.txt";
    put(target, "old");
    {
        // The block ends this writer's life before the checks, so they see the folder after its
        // destructor.
        FileReplacement dropped(target);
        dropped.write(bytes("never seen"));
    }
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_TRUE(strays("log.txt").empty());
    FileReplacement replacement(target);
    replacement.write(bytes("new "));
    replacement.sync(false);
    replacement.write(bytes("content"));
    // Syncing and writing more must not touch the target; readers see the old content right up to
    // the commit.
    EXPECT_EQ(contentOf(target), "old");
    replacement.commit();
    EXPECT_EQ(contentOf(target), "new content");
    try {
        replacement.write(bytes("late"));
        ADD_FAILURE() << "no failure";
    } catch (const FileReplacementFailure& failure) {
        EXPECT_EQ(name(failure.kind()), "CLOSED");
        EXPECT_EQ(name(failure.step()), "WRITE");
    }
    EXPECT_TRUE(strays("log.txt").empty());
}

TEST_F(FileReplacementTest, FailedReplacementLeavesNothingBehind) {
    const fs::path target = root_ / "folder";
    // A file cannot be renamed over a folder, so the failure comes late, when the new bytes have
    // already been written somewhere.
    fs::create_directories(target / "inside");
    EXPECT_THROW(replaceFile(target, bytes("x")), FileReplacementFailure);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_TRUE(strays("folder").empty());
}

struct FailureCase {
    const char* name;
    std::string target;  // relative to the test's folder; "" for an empty path
    FileFailureKind kind;
    FileStep step;
};

TEST_F(FileReplacementTest, FailuresByKindAndStep) {
    put(root_ / "plain", "a file");
    fs::create_directories(root_ / "locked");
    fs::create_directories(root_ / "directory" / "inside");
    ::chmod((root_ / "locked").c_str(), 0500);
    const bool privileged = ::geteuid() == 0;  // permissions do not hold for the superuser
    // "directory/" has no file name and is refused on opening, while "directory" passes that step
    // and fails only when the folder is to be replaced, which is reported as WRITE. The name of
    // 300 characters exceeds the 255 bytes that common file systems allow.
    const FailureCase cases[] = {
        {"a file as a parent folder", "plain/child.txt", FileFailureKind::NOT_FOUND, FileStep::OPEN_WRITE},
        {"empty path", "", FileFailureKind::INVALID_PATH, FileStep::OPEN_WRITE},
        {"folder path", "directory/", FileFailureKind::INVALID_PATH, FileStep::OPEN_WRITE},
        {"a folder in the way", "directory", FileFailureKind::IO, FileStep::WRITE},
        {"name too long", std::string(300, 'n'), FileFailureKind::INVALID_PATH, FileStep::OPEN_WRITE},
        {"read-only folder", "locked/file.txt", FileFailureKind::PERMISSION_DENIED, FileStep::OPEN_WRITE},
    };
    for (const FailureCase& row : cases) {
        if (privileged && row.kind == FileFailureKind::PERMISSION_DENIED) {
            continue;
        }
        // Joining the root with "" would give the folder itself with a trailing slash, which is a
        // different case from an empty path.
        const fs::path target = row.target.empty() ? fs::path() : root_ / row.target;
        try {
            replaceFile(target, bytes("content"));
            ADD_FAILURE() << row.name << ": no failure";
        } catch (const FileReplacementFailure& failure) {
            EXPECT_EQ(name(failure.kind()), name(row.kind)) << row.name << ": " << failure.what();
            EXPECT_EQ(name(failure.step()), name(row.step)) << row.name;
            EXPECT_EQ(failure.path(), target.string()) << row.name;
        }
    }
    // The first row used this file as a parent folder, which must not have harmed it.
    EXPECT_EQ(contentOf(root_ / "plain"), "a file");
}

TEST(FileFailureKind, ByErrorNumber) {
    // EISDIR counts as IO, in line with the row above where a folder is in the way.
    const std::pair<int, FileFailureKind> rows[] = {
        {ENOENT, FileFailureKind::NOT_FOUND},          {ENOTDIR, FileFailureKind::NOT_FOUND},
        {EACCES, FileFailureKind::PERMISSION_DENIED},  {EPERM, FileFailureKind::PERMISSION_DENIED},
        {EROFS, FileFailureKind::PERMISSION_DENIED},   {EEXIST, FileFailureKind::ALREADY_EXISTS},
        {ENAMETOOLONG, FileFailureKind::INVALID_PATH}, {ELOOP, FileFailureKind::INVALID_PATH},
        {EBADF, FileFailureKind::CLOSED},              {EINVAL, FileFailureKind::INVALID_PATH},
        {ENOSPC, FileFailureKind::IO},                 {EIO, FileFailureKind::IO},
        {EISDIR, FileFailureKind::IO},
    };
    for (const auto& [error, kind] : rows) {
        EXPECT_EQ(name(fileFailureKind(error)), name(kind)) << error;
    }
}

}  // namespace
}  // namespace vesk::platform::storage
