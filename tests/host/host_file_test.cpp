// The host's file objects: the same bytes behave the same whether they lie
// in memory, on disk, or in a window into a larger file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host_file.h"

namespace razori::host {
namespace {

// Values go up from first and wrap modulo 256: Counting(10, 10) gives 10 to 19, and in
// Counting(300) index 256 holds 0 again.
std::vector<uint8_t> Counting(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// The same name gives the same path each time, so a test that needs two files at once has to use
// two names.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "razori_host_file_" + name;
}

// The path comes back even when the file could not be created, so a failure here only shows when a
// caller opens the file. "wb" replaces what an earlier run left and keeps the bytes free of
// line-end translation. An empty vector still creates a file, of length zero.
std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = TempPath(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// Each form presents the ten bytes 10, 11, ..., 19.
struct Form {
    const char* name;
    // Called from SetUp, so each test gets a new object with its position at 0.
    std::function<std::unique_ptr<FileObject>()> make;
};

// Counting from 0 puts the value 10 at offset 10, so a window starting there shows the same bytes
// as the plain buffer, and one set of expectations serves every form.
const Form kForms[] = {
    {"buffer", [] { return BufferFile(Counting(10, 10)); }},
    {"disk",
     [] {
         FileOpen opened = OpenFile(WriteTemp("ten.bin", Counting(10, 10)));
         return std::move(opened.file);
     }},
    // 10 bytes of prefix, then the ten bytes, then 5 more the window leaves out.
    {"window", [] { return WindowFile(MemorySource(Counting(25, 0)), 10, 10); }},
    {"window-to-end", [] { return WindowFile(MemorySource(Counting(20, 0)), 10); }},
    {"window-on-disk",
     [] {
         SourceOpen base = OpenDiskSource(WriteTemp("twenty.bin", Counting(20, 0)));
         // A base that failed to open yields a null file, which SetUp reports as a failure instead
         // of windowing a null source.
         return base.source ? WindowFile(base.source, 10) : nullptr;
     }},
};

class HostFileForms : public ::testing::TestWithParam<Form> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use host without
    // checking it.
    void SetUp() override {
        file = GetParam().make();
        ASSERT_NE(file, nullptr);
        host = file->hostFile();
    }
    // host is obtained from this object, so the object has to live as long as host is used.
    std::unique_ptr<FileObject> file;
    HostFile* host = nullptr;
};

TEST_P(HostFileForms, ReadsFromTheStartAndStopsAtTheEnd) {
    EXPECT_EQ(file->size(), 10u);
    uint8_t buffer[16] = {};
    // Starts at a value no read here can deliver, so a read that left it unset would be noticed.
    uint32_t count = 99;
    ASSERT_EQ(host->read(host, buffer, 4, &count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(buffer[3], 13);

    // A read across the end delivers what is left, the next one nothing.
    ASSERT_EQ(host->read(host, buffer, 16, &count), 0);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(buffer[0], 14);
    EXPECT_EQ(buffer[5], 19);
    // Reading at the end is a success with a count of 0, not an error.
    ASSERT_EQ(host->read(host, buffer, 16, &count), 0);
    EXPECT_EQ(count, 0u);

    uint32_t position = 0;
    // The reads asked for 4 + 16 + 16 = 36 bytes, but the position moves only by the bytes
    // delivered: 4 + 6 + 0.
    ASSERT_EQ(host->tell(host, &position), 0);
    EXPECT_EQ(position, 10u);
}

TEST_P(HostFileForms, SeeksFromTheStartAndFromTheEnd) {
    uint8_t byte = 0;
    uint32_t count = 0, position = 0;

    // Position p holds the value 10 + p, so the byte read after each seek proves where it landed:
    // 17 at position 7.
    ASSERT_EQ(host->seek(host, RAZORI_SEEK_FROM_START, 7), 0);
    ASSERT_EQ(host->tell(host, &position), 0);
    EXPECT_EQ(position, 7u);
    ASSERT_EQ(host->read(host, &byte, 1, &count), 0);
    EXPECT_EQ(byte, 17);

    // Offsets from the end are added to the size: 10 - 1 = 9, the last byte.
    ASSERT_EQ(host->seek(host, RAZORI_SEEK_FROM_END, -1), 0);
    ASSERT_EQ(host->tell(host, &position), 0);
    EXPECT_EQ(position, 9u);
    ASSERT_EQ(host->read(host, &byte, 1, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(byte, 19);

    ASSERT_EQ(host->seek(host, RAZORI_SEEK_FROM_END, 0), 0);
    ASSERT_EQ(host->tell(host, &position), 0);
    EXPECT_EQ(position, 10u);

    // Past the end is a place like any other; reading there gives nothing.
    ASSERT_EQ(host->seek(host, RAZORI_SEEK_FROM_START, 50), 0);
    ASSERT_EQ(host->read(host, &byte, 1, &count), 0);
    EXPECT_EQ(count, 0u);

    // Before the start is refused and leaves the position alone.
    EXPECT_NE(host->seek(host, RAZORI_SEEK_FROM_END, -11), 0);
    EXPECT_NE(host->seek(host, RAZORI_SEEK_FROM_START, -1), 0);
    // From the end, -11 would land at 10 - 11 = -1. The position is still 50, so neither the
    // refused seeks nor the empty read moved it.
    ASSERT_EQ(host->tell(host, &position), 0);
    EXPECT_EQ(position, 50u);
}

TEST_P(HostFileForms, SixtyFourBitPositioningMatchesThirtyTwo) {
    // The answer is 0 while the 64-bit routines are on offer; OptionsChangeWhatTheFilterIsOffered
    // shows both turned round.
    EXPECT_EQ(host->query(host, RAZORI_QUERY_64BIT, 0), 0);
    ASSERT_NE(host->seek64, nullptr);
    ASSERT_NE(host->tell64, nullptr);
    ASSERT_EQ(host->seek64(host, RAZORI_SEEK_FROM_START, 3), 0);
    int64_t position = -1;
    ASSERT_EQ(host->tell64(host, &position), 0);
    EXPECT_EQ(position, 3);
    uint8_t byte = 0;
    uint32_t count = 0;
    // The ordinary read continues from where seek64 went, so both widths work on one shared
    // position.
    ASSERT_EQ(host->read(host, &byte, 1, &count), 0);
    EXPECT_EQ(byte, 13);
    EXPECT_NE(host->seek64(host, RAZORI_SEEK_FROM_START, -1), 0);
}

// gtest accepts only letters, digits and underscores in these names, so "window-to-end" becomes
// "window_to_end".
INSTANTIATE_TEST_SUITE_P(Forms, HostFileForms, ::testing::ValuesIn(kForms), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

TEST(HostFile, OptionsChangeWhatTheFilterIsOffered) {
    auto file = BufferFile(Counting(4));
    HostFile* host = file->hostFile();

    HostFileOptions options;
    options.queryAnswer = 1;
    options.withSeek64 = options.withTell64 = false;
    // host was fetched before this call and still shows the change, so the options act on the
    // existing HostFile and pointers to it stay good.
    file->setOptions(options);
    EXPECT_EQ(host->query(host, RAZORI_QUERY_64BIT, 0), 1);
    EXPECT_EQ(host->seek64, nullptr);
    EXPECT_EQ(host->tell64, nullptr);

    file->failAll(FileOp::Read);
    file->failAll(FileOp::Seek);
    file->failAll(FileOp::Tell);
    uint8_t buffer[4];
    // Starts at 7 to show that a failed read sets the count to 0 by default; carelessFailedReads
    // changes that in the next test.
    uint32_t count = 7, position = 0;
    EXPECT_NE(host->read(host, buffer, 4, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(host->seek(host, RAZORI_SEEK_FROM_START, 1), 0);
    EXPECT_NE(host->tell(host, &position), 0);

    // Failed calls are counted like any others, and the query brings the total to 4.
    EXPECT_EQ(file->count(FileOp::Read), 1u);
    EXPECT_EQ(file->count(FileOp::Seek), 1u);
    EXPECT_EQ(file->count(FileOp::Tell), 1u);
    EXPECT_EQ(file->count(FileOp::Query), 1u);
    EXPECT_EQ(file->totalCalls(), 4u);
}

// What the tests steer a file with: single failures, short reads, a careless
// count, and the log of the calls.
TEST(HostFile, FaultsShortReadsAndTheLog) {
    HostFileOptions options;
    options.readCap = 3;
    options.keepLog = true;
    options.carelessFailedReads = true;
    options.failSeeksFromEnd = true;
    auto file = BufferFile(Counting(10), options);
    HostFile* host = file->hostFile();
    std::vector<FileCall> watched;
    // The callback holds a reference to watched, so the file must not be called once watched is
    // gone.
    file->watch([&](const FileCall& c) { watched.push_back(c); });

    uint8_t buffer[8] = {};
    uint32_t count = 0;
    file->failCall(FileOp::Read, 2);  // the second read from now
    ASSERT_EQ(host->read(host, buffer, 8, &count), 0);
    EXPECT_EQ(count, 3u);  // no more than the cap
    EXPECT_EQ(buffer[2], 2);
    EXPECT_NE(host->read(host, buffer, 8, &count), 0);
    EXPECT_EQ(count, 8u);  // the careless count of a failed read
    ASSERT_EQ(host->read(host, buffer, 8, &count), 0);
    EXPECT_EQ(buffer[0], 3);  // the failed read moved nothing
    EXPECT_NE(host->seek(host, RAZORI_SEEK_FROM_END, -1), 0);
    EXPECT_EQ(host->seek(host, RAZORI_SEEK_FROM_START, 1), 0);

    // Entries 0 to 2 are the reads, the second of them failed; 3 is the refused seek from the end
    // and 4 the seek that worked.
    ASSERT_EQ(file->log().size(), 5u);
    EXPECT_EQ(file->calls(FileOp::Read).size(), 3u);
    EXPECT_TRUE(file->log()[1].failed);
    EXPECT_EQ(file->log()[1].a, 8);  // the capacity asked for
    EXPECT_TRUE(file->log()[3].failed);
    // For a seek, b holds the offset asked for.
    EXPECT_EQ(file->log()[3].b, -1);
    EXPECT_FALSE(file->log()[4].failed);
    EXPECT_EQ(watched.size(), 5u);
    EXPECT_STREQ(FileOpName(watched[3].op), "seek");
    // Clearing the log also sets the call counts back to zero.
    file->clearLog();
    EXPECT_TRUE(file->log().empty());
    EXPECT_EQ(file->totalCalls(), 0u);
}

TEST(HostFile, FindsItsObjectFromTheFilePointer) {
    auto file = BufferFile({});
    EXPECT_EQ(FileObject::From(file->hostFile()), file.get());
    EXPECT_EQ(static_cast<void*>(file->hostFile()->unused0), nullptr);
}

TEST(HostFile, WindowPastTheEndOfItsBaseIsEmpty) {
    auto base = MemorySource(Counting(8));
    EXPECT_EQ(WindowFile(base, 8)->size(), 0u);
    // A start beyond the base gives an empty file, not a null one.
    EXPECT_EQ(WindowFile(base, 100)->size(), 0u);
    EXPECT_EQ(WindowFile(base, 6, 10)->size(), 2u);  // clipped to the base
    // Windows nest by adding their starts: 2 + 3 = 5, which leaves 8 - 5 = 3 bytes.
    EXPECT_EQ(WindowFile(WindowSource(base, 2), 3)->size(), 3u);
}

TEST(HostFile, AFileThatCannotBeOpenedIsAnErrorValue) {
    FileOpen missing = OpenFile(TempPath("does-not-exist.pict"));
    EXPECT_EQ(missing.file, nullptr);
    EXPECT_EQ(missing.errorNumber, ENOENT);
    // The text is exactly the system's message for the number, with no path added.
    EXPECT_EQ(missing.error, std::strerror(ENOENT));

    std::string error;
    EXPECT_FALSE(ReadWholeFile(TempPath("does-not-exist.pict"), &error).has_value());
    EXPECT_FALSE(error.empty());
}

TEST(HostFile, ReadsAWholeFile) {
    std::vector<uint8_t> bytes = Counting(300);
    auto read = ReadWholeFile(WriteTemp("whole.bin", bytes));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes);
    // An empty file is a present value with no bytes, which keeps it apart from the missing value
    // of a failed read.
    auto empty = ReadWholeFile(WriteTemp("empty.bin", {}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace razori::host
