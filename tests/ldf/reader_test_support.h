// What the reader and tokenizer tests share: a decoder on our host, files
// in a scratch directory, and the token stream as plain values.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "instance/lin_decoder.h"
#include "ldf/reader.h"
#include "ldf/tokenizer.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::testing_support {

using test_helpers::ScratchDir;

// One token as the tests compare it.
struct TokenValue {
  std::string text;
  uint32_t classFlags;
  uint32_t startLine;
  uint32_t startColumn;
  bool operator==(const TokenValue&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TokenValue& token) {
  return out << "{\"" << token.text << "\", 0x" << std::hex << token.classFlags << std::dec << ", "
             << token.startLine << "." << token.startColumn << "}";
}

inline TokenValue currentToken(const LdfReader& reader) {
  const char* text = tokenText(&reader);
  return {text != nullptr ? std::string(text, reader.token.textLength) : std::string(),
          reader.token.classFlags, reader.token.startLine, reader.token.startColumn};
}

// Every token nextToken gives until it answers 0.
inline std::vector<TokenValue> readAllTokens(LdfReader* reader) {
  std::vector<TokenValue> tokens;
  while (nextToken(reader))
    tokens.push_back(currentToken(*reader));
  return tokens;
}

inline std::string statusMessage(const LdfReader& reader) {
  char message[kStatusMessageSize];
  return formatStatusMessage(&reader, message, sizeof(message)) >= 0 ? message : "<too long>";
}

// A decoder instance on our host, a scratch directory and one reader.
class ReaderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(initDecoder(&decoder_, host_.proto()), 1); }
  void TearDown() override { closeReader(&reader_); }

  // Opens a file holding `content`; 1 or 0 as openReader answers.
  int openText(const std::string& content, uint32_t bufferSize = kReadBufferSize) {
    return openReader(&reader_, &decoder_.log, dir_.write("input.ldf", content).c_str(),
                      bufferSize);
  }

  host::Host host_;
  LinDecoder decoder_{};
  LdfReader reader_{};
  ScratchDir dir_;
};

}  // namespace lindec::testing_support
