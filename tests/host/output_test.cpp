// The file that appears only when whole: until commit() the path keeps what
// it had, after it the path holds exactly the bytes written, and no
// temporary file is left in the folder either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/output.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace razori::host {
namespace {

using test::Slurp;

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder of its own for each test.
class FileOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = (fs::path(::testing::TempDir()) /
                ("razori_output_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                   .string();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

TEST_F(FileOutputTest, CommitPutsTheBytesInPlaceOverAnOldFile) {
    Put(Path("out.bin"), "old contents, longer than the new");
    FileOutput file(Path("out.bin"));
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_TRUE(file.write("new "));
    EXPECT_TRUE(file.write(std::string_view("bytes\0!", 7)));
    // Until the commit the old file is there as it was, beside the temporary one.
    EXPECT_EQ(Slurp(Path("out.bin")), "old contents, longer than the new");
    EXPECT_EQ(Names().size(), 2u);
    std::string error;
    ASSERT_TRUE(file.commit(&error)) << error;
    EXPECT_EQ(Slurp(Path("out.bin")), std::string("new bytes\0!", 11));
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

TEST_F(FileOutputTest, AnOutputNeverCommittedLeavesTheOldFileAndNothingElse) {
    Put(Path("keep.bin"), "good");
    {
        FileOutput file(Path("keep.bin"));
        ASSERT_TRUE(file.ok()) << file.error();
        file.write("half a drawing");
    }
    EXPECT_EQ(Slurp(Path("keep.bin")), "good");
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.bin"});
    {
        FileOutput file(Path("new.bin"));
        file.write("abandoned");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.bin"});
}

TEST_F(FileOutputTest, AMissingFolderIsRefusedWithThePathAndTheReason) {
    const std::string path = Path("no-such-folder/out.bin");
    FileOutput file(path);
    EXPECT_FALSE(file.ok());
    EXPECT_FALSE(file.write("x"));
    EXPECT_EQ(file.error(), "cannot write '" + path + "': No such file or directory");
    std::string error;
    EXPECT_FALSE(file.commit(&error));
    EXPECT_EQ(error, file.error());
    EXPECT_TRUE(Names().empty());
}

#if !defined(_WIN32)
TEST_F(FileOutputTest, ASymbolicLinkAtThePathIsReplacedAndItsTargetKept) {
    Put(Path("target.bin"), "the target");
    fs::create_symlink("target.bin", Path("link.bin"));
    FileOutput file(Path("link.bin"));
    ASSERT_TRUE(file.ok()) << file.error();
    file.write("written");
    std::string error;
    ASSERT_TRUE(file.commit(&error)) << error;
    EXPECT_FALSE(fs::is_symlink(Path("link.bin")));
    EXPECT_EQ(Slurp(Path("link.bin")), "written");
    EXPECT_EQ(Slurp(Path("target.bin")), "the target");
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.bin", "target.bin"}));
}
#endif

}  // namespace
}  // namespace razori::host
