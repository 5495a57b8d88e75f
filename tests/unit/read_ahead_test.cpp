// Reading a file block by block with helper threads reading ahead: every
// block is the file's own, whatever the number of helpers, where the file
// ends and however long the caller keeps a block.
#include "vob/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"

namespace {

constexpr std::size_t kBlock = 4096;

// Byte i of the file: its block number and its place in the block, so that a
// block from the wrong place, or overwritten while held, differs.
std::uint8_t PatternByte(std::size_t i) {
    return static_cast<std::uint8_t>((i / kBlock) * 31 + i % 251);
}

class PatternFile {
public:
    explicit PatternFile(std::size_t bytes) : path_(dir_.path() + "/data") {
        std::vector<unsigned char> data(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            data[i] = PatternByte(i);
        WriteFileBytes(path_, data);
        fd_ = ::open(path_.c_str(), O_RDONLY);
    }
    ~PatternFile() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    TempDir dir_;
    std::string path_;
    int fd_ = -1;
};

// The block is bytes [from, from + block.bytes) of the pattern.
::testing::AssertionResult HoldsPattern(const ReadAhead::Block& block, std::size_t from) {
    for (std::size_t k = 0; k < block.bytes; ++k)
        if (block.data[k] != PatternByte(from + k))
            return ::testing::AssertionFailure() << "byte " << k << " of the block at " << from;
    return ::testing::AssertionSuccess();
}

TEST(ReadAhead, EveryBlockIsTheFilesOwnUpToItsEnd) {
    const struct {
        std::size_t bytes;
        off_t start;
    } files[] = {
        {0, 0},                       // empty
        {kBlock, 0},                  // one whole block: the next is empty
        {3 * kBlock + 100, 0},        // a short last block
        {40 * kBlock, 0},             // many more blocks than slots
        {40 * kBlock + 7, 2 * 2048},  // from a position past the start
    };
    for (int helpers : {0, 1, 3}) {
        for (const auto& f : files) {
            SCOPED_TRACE(::testing::Message() << helpers << " helpers, " << f.bytes << " bytes");
            PatternFile file(f.bytes);
            ReadAhead ahead(file.fd(), f.start, kBlock, helpers, 2 * helpers);
            std::size_t at = static_cast<std::size_t>(f.start);
            std::int64_t index = 0;
            for (;; ++index) {
                ReadAhead::Block block = ahead.Get(index);
                ASSERT_EQ(block.error, 0);
                std::size_t want = f.bytes > at ? std::min(kBlock, f.bytes - at) : 0;
                ASSERT_EQ(block.bytes, want) << "block " << index;
                ASSERT_TRUE(HoldsPattern(block, at));
                at += block.bytes;
                if (block.bytes < kBlock) break;
            }
            EXPECT_EQ(at, f.bytes);
            ReadAhead::Block after = ahead.Get(index + 3);
            EXPECT_EQ(after.bytes, 0u) << "past the end there is nothing";
            EXPECT_EQ(after.error, 0);
        }
    }
}

// The helpers read on while the caller holds a block: the block in hand is
// not overwritten, however long the caller takes.
TEST(ReadAhead, TheBlockInHandStaysWhileTheHelpersReadOn) {
    constexpr int kBlocks = 24;
    PatternFile file(kBlocks * kBlock);
    ReadAhead ahead(file.fd(), 0, kBlock, 3, 6);
    for (int index = 0; index < kBlocks; ++index) {
        ReadAhead::Block block = ahead.Get(index);
        ASSERT_EQ(block.bytes, kBlock);
        if (index % 5 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(HoldsPattern(block, static_cast<std::size_t>(index) * kBlock)) << index;
    }
}

TEST(ReadAhead, AReadFailureComesWithItsBlockAndAnEarlierBlockIsRefused) {
    TempDir dir;
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (int helpers : {0, 2}) {
        SCOPED_TRACE(helpers);
        ReadAhead ahead(folder, 0, kBlock, helpers, 4);
        ReadAhead::Block block = ahead.Get(0);
        EXPECT_EQ(block.error, EISDIR);
        EXPECT_EQ(block.bytes, 0u);
    }
    ::close(folder);

    PatternFile file(8 * kBlock);
    ReadAhead ahead(file.fd(), 0, kBlock, 2, 4);
    ASSERT_EQ(ahead.Get(3).bytes, kBlock);
    EXPECT_EQ(ahead.Get(1).error, EINVAL) << "a block given up is not read again";
}

// Ending a read early leaves no helper behind: the helpers that wait for room
// are stopped (a hang here is the failure).
TEST(ReadAhead, EndingEarlyStopsTheHelpers) {
    PatternFile file(64 * kBlock);
    for (int asked : {0, 1, 10}) {
        ReadAhead ahead(file.fd(), 0, kBlock, 4, 8);
        for (int index = 0; index < asked; ++index)
            ASSERT_EQ(ahead.Get(index).bytes, kBlock);
    }
}

}  // namespace
