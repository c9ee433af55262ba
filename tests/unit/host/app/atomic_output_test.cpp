// The output written beside its final name: what is replaced, what is kept, what is written
// directly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/atomic_output.h"
#include "temp_folder.h"

namespace zevimport {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class AtomicOutputTest : public zevtest::TempFolder {
protected:
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
};

TEST_F(AtomicOutputTest, TheOldFileStaysUntilTheCommit) {
    const fs::path out = dir / "out.csv";
    std::ofstream(out) << "old";
    AtomicOutput output;
    std::FILE *stream = output.open(out.string());
    ASSERT_NE(stream, nullptr);
    std::fputs("new", stream);
    ASSERT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(slurp(out), "old");
    EXPECT_EQ(fs::path(output.temporaryPath()).parent_path(), dir);
    ASSERT_TRUE(output.commit());
    EXPECT_EQ(slurp(out), "new");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicOutputTest, ADiscardedOutputLeavesNothing) {
    {
        AtomicOutput output;
        std::FILE *stream = output.open((dir / "new.csv").string());
        ASSERT_NE(stream, nullptr);
        std::fclose(stream);
    } // neither committed nor discarded: the destructor removes it
    EXPECT_EQ(entries(), 0u);
}

// A link stays a link, and the file it names gets the new contents.
TEST_F(AtomicOutputTest, ASymbolicLinkKeepsPointingAtItsFile) {
    std::ofstream(dir / "target.csv") << "old";
    fs::create_symlink(dir / "target.csv", dir / "link.csv");
    AtomicOutput output;
    std::FILE *stream = output.open((dir / "link.csv").string());
    ASSERT_NE(stream, nullptr);
    std::fputs("new", stream);
    std::fclose(stream);
    ASSERT_TRUE(output.commit());
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(slurp(dir / "target.csv"), "new");
}

// A device is written into, never replaced (as root a rename would replace /dev/null itself).
TEST_F(AtomicOutputTest, ADeviceIsWrittenDirectly) {
    AtomicOutput output;
    std::FILE *stream = output.open("/dev/null");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(output.temporaryPath().empty());
    std::fputs("anything", stream);
    std::fclose(stream);
    EXPECT_TRUE(output.commit());
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

} // namespace
} // namespace zevimport
