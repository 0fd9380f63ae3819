// What the signal and encoding grammar tests share: parsing a text after the
// header into a fresh database, the parser's messages, and the records by
// name.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ldf/database.h"
#include "ldf/database_lookup.h"
#include "ldf/parser.h"
#include "tests/ldf/reader_test_support.h"

namespace lindec::testing_support {

class GrammarTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    ASSERT_EQ(initDatabase(&database_, ownerOf(&decoder_), compositeConfig_), 1);
  }

  // Parses the header followed by `text`. The header shares the first line,
  // so lines count as in `text`; only the first line's columns shift.
  int parse(const std::string& text) {
    EXPECT_EQ(openText("LIN_description_file; " + text), 1);
    path_ = reader_.fileName;
    return parseLdf(&reader_, &database_);
  }
  int parseFile(const std::string& path) {
    EXPECT_EQ(openReader(&reader_, &decoder_.log, path.c_str(), kReadBufferSize), 1);
    path_ = reader_.fileName;
    return parseLdf(&reader_, &database_);
  }

  // The parser's messages: the lines with a location prefix, in order. The
  // link pass's lines (no prefix) are left out.
  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    for (const std::string& line : host_.log()) {
      if (line.rfind("(" + path_ + ",", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  // The location prefix as messages print it.
  std::string at(unsigned line, unsigned column) const {
    char prefix[400];
    std::snprintf(prefix, sizeof prefix, "(%s, %3u.%02u)", path_.c_str(), line, column);
    return prefix;
  }

  // The master's name, as the Nodes section would have set it.
  void setMaster(const char* name) { copyName(database_.masterName, name); }
  uint32_t addNode(const char* name, uint8_t state, uint32_t compositeNode = 0) {
    uint32_t index = 0;
    EXPECT_EQ(findOrAddNode(&database_, name, &index), 1);
    LdfNode* node = getNode(&database_, index);
    node->state = state;
    node->compositeNode = compositeNode;
    return index;
  }
  uint32_t nodeIndex(const char* name) const {
    uint32_t index = UINT32_MAX;
    EXPECT_EQ(findNode(&database_, name, &index), 1) << name;
    return index;
  }

  const LdfSignal& signal(const char* name) const {
    uint32_t index = 0;
    static const LdfSignal kMissing{};
    if (!findSignal(&database_, name, &index)) {
      ADD_FAILURE() << "no signal " << name;
      return kMissing;
    }
    return *getSignal(&database_, index);
  }
  static std::vector<uint32_t> subscribers(const LdfSignal& signal) {
    std::vector<uint32_t> nodes;
    for (uint32_t i = 0; i < size(&signal.subscribers); ++i) {
      nodes.push_back(*elementAt<uint32_t>(&signal.subscribers, i));
    }
    return nodes;
  }

  uint32_t typeIndex(const char* name) const {
    uint32_t index = UINT32_MAX;
    EXPECT_EQ(findEncodingType(&database_, name, &index), 1) << name;
    return index;
  }
  const LdfEncodingType& type(const char* name) const {
    static const LdfEncodingType kMissing{};
    const LdfEncodingType* found = getEncodingType(&database_, typeIndex(name));
    return found != nullptr ? *found : kMissing;
  }
  static const EncodingValue& rule(const LdfEncodingType& type, uint32_t index) {
    static const EncodingValue kMissing{};
    const EncodingValue* found = elementAt<EncodingValue>(&type.values, index);
    if (found == nullptr) ADD_FAILURE() << type.name << " has no rule " << index;
    return found != nullptr ? *found : kMissing;
  }

  const char* compositeConfig_ = nullptr;  // set before SetUp to request one
  LdfDatabase database_{};
  std::string path_;
};

}  // namespace lindec::testing_support
