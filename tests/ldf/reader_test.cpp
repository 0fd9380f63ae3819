/*
 * Pins down the life of a reader: what opening builds, how bytes and tokens pass through its
 * buffer, and which status and message remain when a file, a read or an allocation fails. Cases
 * open a text or a path, pull input with charAt or nextToken, then compare the status and its
 * message. Several read again after a failure, because the first error has to outlast later calls.
 * The memory cases make the host's arena fail chosen allocations, counted from the number already
 * made, so they depend on the order in which opening allocates.
 */
#include "ldf/reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"
#include "tests/ldf/reader_test_support.h"

namespace lindec {
namespace {

using testing_support::ReaderTest;
using testing_support::statusMessage;

TEST_F(ReaderTest, OpenCreatesStackAndBufferAndCloseClearsEverything) {
  ASSERT_EQ(openText("LIN_description_file;", 64), 1);
  EXPECT_EQ(reader_.status, ReaderStatus::Ok);
  EXPECT_EQ(statusMessage(reader_), "everything ok.");
  EXPECT_EQ(reader_.log, &decoder_.log);
  EXPECT_EQ(reader_.contextStack.capacity, kContextStackCapacity);
  // A value other than the expected context, so the check proves that peek wrote to it.
  uint32_t top = 99;
  EXPECT_EQ(peek(&reader_.contextStack, &top, 0), 1);
  EXPECT_EQ(top, kGlobalContext);
  EXPECT_EQ(reader_.contextStack.count, 1u);
  EXPECT_EQ(reader_.buffer.capacity, 64u);
  EXPECT_EQ(reader_.buffer.elementSize, 1u);
  EXPECT_EQ(reader_.token.line, 1u);
  EXPECT_EQ(reader_.token.column, 1u);

  closeReader(&reader_);
  EXPECT_EQ(reader_.status, ReaderStatus::Disabled);
  EXPECT_EQ(statusMessage(reader_), "disabled.");
  EXPECT_EQ(reader_.log, nullptr);
  EXPECT_EQ(reader_.file, nullptr);
  EXPECT_STREQ(reader_.fileName, "");
  EXPECT_EQ(reader_.buffer.status, StatusDisabled);
  EXPECT_EQ(reader_.buffer.data, nullptr);
  EXPECT_EQ(reader_.contextStack.status, StatusDisabled);
  EXPECT_EQ(reader_.token.line, 0u);
  // A closed reader reads nothing and keeps its status; closing again is harmless.
  EXPECT_EQ(charAt(&reader_, 0), -1);
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::Disabled);
  closeReader(&reader_);
}

TEST_F(ReaderTest, AMissingFileFailsWithItsNameButStillHasABuffer) {
  std::string path = (dir_.path() / "missing.ldf").string();
  EXPECT_EQ(openReader(&reader_, &decoder_.log, path.c_str(), kReadBufferSize), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::OpenFailed);
  EXPECT_EQ(statusMessage(reader_), "ERROR: Can't open file '" + path + "'!");
  EXPECT_EQ(reader_.file, nullptr);
  EXPECT_EQ(reader_.buffer.capacity, kReadBufferSize);
  EXPECT_EQ(reader_.contextStack.status, StatusDisabled);  // only made for an open file
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::OpenFailed);
  // The failed open left a buffer behind, so the reader still has to be closed.
  closeReader(&reader_);
  EXPECT_EQ(reader_.buffer.data, nullptr);

  EXPECT_EQ(openReader(&reader_, &decoder_.log, nullptr, 16), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::OpenFailed);
}

// The messages name the file by its first 260 characters, but the file is
// opened under its full name: the 260-character prefix names another file
// here, which must not be read.
TEST_F(ReaderTest, APathLongerThan260CharactersOpensUnderItsFullName) {
  std::filesystem::path directory = dir_.path();
  // Each round adds a separator and 40 characters, so a base path under 200 ends between 200 and
  // 240. The 104-character file name and its separator bring the full path to 305 to 345. Cutting
  // at 260 therefore falls inside the file name, and the decoy lands in the same directory.
  while (directory.string().size() < 200)
    directory /= std::string(40, 'd');
  std::string full = (directory / (std::string(100, 'n') + ".ldf")).string();
  ASSERT_GT(full.size(), kFileNameLength);
  std::string prefix = full.substr(0, kFileNameLength);
  dir_.write(std::filesystem::relative(prefix, dir_.path()).string(), "decoy ");
  dir_.write(std::filesystem::relative(full, dir_.path()).string(), "real ");

  ASSERT_EQ(openReader(&reader_, &decoder_.log, full.c_str(), kReadBufferSize), 1);
  EXPECT_EQ(std::string(reader_.fileName), prefix);
  // Opening the shortened name would give "decoy" here.
  ASSERT_EQ(nextToken(&reader_), 1);
  EXPECT_EQ(std::string(tokenText(&reader_), reader_.token.textLength), "real");

  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(statusMessage(reader_), "EOF reached ('" + prefix + "').");

  // The shortened name does exist as a file, so this open can fail only if the full name is tried,
  // even though the message shows the prefix.
  std::string missing = full + ".missing";
  EXPECT_EQ(openReader(&reader_, &decoder_.log, missing.c_str(), 16), 0);
  EXPECT_EQ(statusMessage(reader_), "ERROR: Can't open file '" + prefix + "'!");
}

TEST_F(ReaderTest, AnEmptyFileEndsAtTheFirstReadAndAgainAtEveryLaterOne) {
  ASSERT_EQ(openText(""), 1);
  // Opening an empty file succeeds; the end is noticed only when a character is asked for.
  EXPECT_EQ(charAt(&reader_, 0), -1);
  EXPECT_EQ(reader_.status, ReaderStatus::EndOfFile);
  EXPECT_EQ(statusMessage(reader_), "EOF reached ('" + std::string(reader_.fileName) + "').");
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::EndOfFile);
}

TEST_F(ReaderTest, EveryByteValueIsAnOrdinaryCharacter) {
  // The explicit length keeps the zero byte in the string. 0xFF must come back as 255: passed
  // through a signed char it would be -1, the value that means no character.
  ASSERT_EQ(openText(std::string("\xFF\x80\x00", 3)), 1);
  EXPECT_EQ(charAt(&reader_, 0), 0xFF);
  EXPECT_EQ(charAt(&reader_, 1), 0x80);
  EXPECT_EQ(charAt(&reader_, 2), 0x00);
  EXPECT_EQ(reader_.status, ReaderStatus::Ok);
  EXPECT_EQ(charAt(&reader_, 3), -1);
  EXPECT_EQ(reader_.status, ReaderStatus::EndOfFile);
}

// A directory opens with stdio but every read of it fails.
TEST_F(ReaderTest, AStreamThatCannotBeReadGivesReadFailed) {
  std::string path = dir_.path().string();
  ASSERT_EQ(openReader(&reader_, &decoder_.log, path.c_str(), 64), 1);
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::ReadFailed);
  EXPECT_EQ(statusMessage(reader_), "ERROR: reading file '" + path + "' failed!");
}

// A read that fails in the middle of a token is a read error, not an end
// of file inside the token.
TEST_F(ReaderTest, AReadErrorInsideATokenKeepsReadFailed) {
  ASSERT_EQ(openText("abcdefgh;", 4), 1);
  ASSERT_EQ(charAt(&reader_, 0), 'a');  // the first four bytes are buffered
  // Replaces the reader's stream with one on a directory. The token runs on past the buffered
  // "abcd", so the next read fails with part of the token already held. The old stream is closed
  // here because the reader loses its only pointer to it.
  std::fclose(reader_.file);
  reader_.file = std::fopen(dir_.path().c_str(), "r");
  ASSERT_NE(reader_.file, nullptr);
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::ReadFailed);
  // A second call must not turn the read error into an end of file.
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::ReadFailed);
}

TEST_F(ReaderTest, StatusesSetByTheGrammarAndTheTokenizerHaveTheirMessages) {
  ASSERT_EQ(openText(""), 1);
  std::string name = reader_.fileName;
  struct Case {
    ReaderStatus status;
    std::string message;
  };
  const Case cases[] = {
      {ReaderStatus::WrongInput,
       "ERROR: wrong input file '" + name + "'! (missing \"LIN_description_file;\"?)"},
      {ReaderStatus::EofInToken, "ERROR: EOF while inside token ('" + name + "')!"},
      {ReaderStatus::DataMemory, "ERROR: memory exhausted! Building LDF data failed!"},
  };
  for (const Case& c : cases) {
    // Setting the status by hand is enough, since the message is made from the status and the
    // stored file name.
    reader_.status = c.status;
    EXPECT_EQ(statusMessage(reader_), c.message);
  }
}

// When the database could not be created the reader is never opened; its
// report is the memory failure that stopped the load.
TEST_F(ReaderTest, AReaderThatIsNeverOpenedReportsTheDataMemoryFailure) {
  uint64_t allocations = host_.arena().allocations();
  initUnopenedReader(&reader_, &decoder_.log, "body.ldf");
  // This path is taken after memory has run out, so it must not allocate anything itself.
  EXPECT_EQ(host_.arena().allocations(), allocations);
  EXPECT_EQ(reader_.file, nullptr);
  EXPECT_EQ(statusMessage(reader_), "ERROR: memory exhausted! Building LDF data failed!");
  EXPECT_EQ(nextToken(&reader_), 0);
  closeReader(&reader_);
  EXPECT_EQ(reader_.status, ReaderStatus::Disabled);
}

// Open allocates the context stack, then the buffer. Fails each allocation
// alone and each from its number on, until an open succeeds.
TEST_F(ReaderTest, MemoryFailuresAtOpenReportTheContainerThatFailed) {
  std::string path = dir_.write("sweep.ldf", "LIN_description_file;");
  struct Expectation {
    bool onlyThisCall;
    uint64_t call;
    ReaderStatus status;
  };
  // Call numbers are relative to the start of the open: 1 is the stack, 2 the buffer. In the first
  // row the buffer succeeds after the stack failed, and that success must not hide the earlier
  // failure.
  const Expectation expected[] = {
      {true, 1, ReaderStatus::StackMemory},
      {true, 2, ReaderStatus::BufferMemory},
      {false, 1, ReaderStatus::BufferMemory},  // both fail: the buffer's failure wins
      {false, 2, ReaderStatus::BufferMemory},
  };
  for (const Expectation& e : expected) {
    // Faults and the allocation count belong to the host's arena, so a fresh host keeps one case
    // from affecting the next.
    host::Host host;
    LinDecoder decoder{};
    ASSERT_EQ(initDecoder(&decoder, host.proto()), 1);
    // Taken after initDecoder, so that allocations made there do not shift the numbering.
    uint64_t call = host.arena().allocations() + e.call;
    if (e.onlyThisCall) {
      host.arena().failAllocation(call);
    } else {
      host.arena().failFrom(call);
    }
    LdfReader reader{};
    EXPECT_EQ(openReader(&reader, &decoder.log, path.c_str(), kReadBufferSize), 0);
    EXPECT_EQ(reader.status, e.status) << e.call;
    EXPECT_EQ(statusMessage(reader), "memory exhausted");
    EXPECT_EQ(nextToken(&reader), 0);
    EXPECT_EQ(reader.status, e.status);
    closeReader(&reader);
  }
  // With n = 1 both allocations fail, with n = 2 only the buffer's does, and with n = 3 the fault
  // lies beyond the last one and the open succeeds. The bound on n keeps the loop from running on
  // if no open ever succeeds.
  for (uint64_t n = 1;; ++n) {
    host::Host host;
    LinDecoder decoder{};
    ASSERT_EQ(initDecoder(&decoder, host.proto()), 1);
    host.arena().failFrom(host.arena().allocations() + n);
    LdfReader reader{};
    int opened = openReader(&reader, &decoder.log, path.c_str(), kReadBufferSize);
    // Closed before the result is looked at, so that a partly built reader is released as well.
    closeReader(&reader);
    if (opened == 1) {
      EXPECT_EQ(n, 3u);  // two allocations in all
      break;
    }
    ASSERT_LT(n, 3u);
  }
}

TEST_F(ReaderTest, AMissingFileWhoseBufferFailsReportsTheBuffer) {
  // No stack is made for a file that did not open, so the first allocation is the buffer's. Its
  // failure replaces OpenFailed.
  host_.arena().failAllocation(host_.arena().allocations() + 1);
  std::string path = (dir_.path() / "missing.ldf").string();
  EXPECT_EQ(openReader(&reader_, &decoder_.log, path.c_str(), kReadBufferSize), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::BufferMemory);
  EXPECT_EQ(statusMessage(reader_), "memory exhausted");
}

// Tokens shorter than the buffer are read by moving the rest to the front;
// only a token that fills the whole buffer makes it double.
TEST_F(ReaderTest, TheBufferCompactsBeforeItGrows) {
  std::string words;
  for (int i = 0; i < 60; ++i)
    words += "word" + std::to_string(i % 10) + " ";
  std::string longWord(40, 'L');
  // The 60 words take 360 bytes and the run of spaces is longer than the 16-byte buffer, yet
  // neither may make it grow, since no single token fills it.
  ASSERT_EQ(openText(words + std::string(50, ' ') + longWord + " ;", 16), 1);
  uint64_t allocations = host_.arena().allocations();
  for (int i = 0; i < 60; ++i)
    ASSERT_EQ(nextToken(&reader_), 1);
  EXPECT_EQ(host_.arena().allocations(), allocations);
  EXPECT_EQ(reader_.buffer.capacity, 16u);

  // The token and its separator need 41 bytes, so the buffer doubles from 16 to 32 and then to 64,
  // which accounts for the two allocations.
  ASSERT_EQ(nextToken(&reader_), 1);  // 40 characters and the space after them
  EXPECT_EQ(std::string(tokenText(&reader_), reader_.token.textLength), longWord);
  EXPECT_EQ(reader_.buffer.capacity, 64u);
  EXPECT_EQ(host_.arena().allocations(), allocations + 2);
  ASSERT_EQ(nextToken(&reader_), 1);
  EXPECT_EQ(tokenKind(&reader_), TK_SEMICOLON);
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::EndOfFile);
}

TEST_F(ReaderTest, AFailedGrowForALongTokenIsAMemoryFailureNotAnEndOfFile) {
  ASSERT_EQ(openText("short " + std::string(100, 'x') + " ;", 8), 1);
  ASSERT_EQ(nextToken(&reader_), 1);
  // Set only after "short" was read, so the first allocation to fail is the one that would double
  // the full 8-byte buffer.
  host_.arena().failFrom(host_.arena().allocations() + 1);
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::BufferMemory);
  EXPECT_EQ(statusMessage(reader_), "memory exhausted");
  // A failed grow leaves the old buffer in place, with the start of the long token moved to its
  // front.
  EXPECT_EQ(reader_.buffer.capacity, 8u);
  EXPECT_EQ(std::string(static_cast<const char*>(range(&reader_.buffer, 0, 8)), 8),
            std::string(8, 'x'));
  // The failure stays the reader's answer.
  host_.arena().clearFaults();
  EXPECT_EQ(nextToken(&reader_), 0);
  EXPECT_EQ(reader_.status, ReaderStatus::BufferMemory);
}

}  // namespace
}  // namespace lindec
