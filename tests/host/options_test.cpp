/*
 * Checks how a user's text values reach the variables that a plug-in registers as options.
 * fillOption() converts one value according to its type code and writes it to raw storage, or
 * leaves the storage alone and explains why in `error`. Options sits on top: set() keeps values by
 * descriptor, and registerOption() looks one up, fills the storage and records the outcome. Values
 * therefore have to be set before the registration that asks for them. Storage starts with a
 * recognisable value throughout, so that a refused option can be shown to keep its default.
 */
#include "host/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "lindec/proto_host.h"

namespace lindec::host {
namespace {

// Its bits 8 to 15 are 0x23, which fillOption() knows no kind for.
constexpr uint32_t kUnknownKind = 0x2300;

TEST(FillOption, StringsUpToTheirRoomAreStoredTerminated) {
  struct Case {
    uint32_t type;
    size_t length;
    uint32_t storageSize;
  };
  // The longest strings that fit leave one byte of the storage for the terminator: 259 characters
  // in 260 bytes and 299 in 300.
  for (const Case c : {Case{OptionFilePath, kFilePathSize - 1, kFilePathSize},
                       Case{OptionText, kOptionTextSize - 1, kOptionTextSize},
                       Case{OptionText, 0, kOptionTextSize}}) {
    SCOPED_TRACE(c.type);
    // Filled with x, so a terminator that was not written shows up as extra characters, even for
    // the empty value.
    std::string storage(c.storageSize, 'x');
    const std::string value(c.length, 'a');
    std::string error;
    ASSERT_TRUE(fillOption(storage.data(), "<d>", c.type, value, &error)) << error;
    EXPECT_EQ(std::string(storage.c_str()), value);
  }
}

TEST(FillOption, StringsTooLongAreRefusedNotTruncated) {
  struct Case {
    uint32_t type;
    size_t length;
    const char* message;
  };
  for (const Case c : {
           // One byte over the limit: the text alone would fill the storage and leave no room for
           // the terminator.
           Case{OptionFilePath, kFilePathSize,
                "option '<ldf>': path of 260 bytes does not fit 259"},
           Case{OptionFilePath, 300, "option '<ldf>': path of 300 bytes does not fit 259"},
           Case{OptionText, kOptionTextSize, "option '<ldf>': text of 300 bytes does not fit 299"},
       }) {
    SCOPED_TRACE(c.message);
    char storage[kOptionTextSize] = "default";
    std::string error;
    EXPECT_FALSE(fillOption(storage, "<ldf>", c.type, std::string(c.length, 'a'), &error));
    EXPECT_EQ(error, c.message);
    // The length is checked before anything is copied, so not even a part of the value gets in.
    EXPECT_STREQ(storage, "default");
  }
}

TEST(FillOption, StringWithNulIsRefused) {
  char storage[kFilePathSize] = "default";
  std::string error;
  // The length of 3 is given because a string made from the literal alone would end at the NUL.
  // Stored as C text, such a value would be cut to "a" without notice.
  EXPECT_FALSE(fillOption(storage, "<ldf>", OptionFilePath, std::string("a\0b", 3), &error));
  EXPECT_NE(error.find("NUL"), std::string::npos) << error;
  EXPECT_STREQ(storage, "default");
}

TEST(FillOption, Int32AcceptsItsWholeRangeAndNothingElse) {
  struct Case {
    const char* value;
    bool ok;
    int32_t stored;
  };
  // One leading sign and leading zeros are accepted, and the number is read as decimal. Spaces, a
  // second sign, trailing characters and a hexadecimal prefix are refused, as are the values one
  // past either end of the range.
  const Case cases[] = {
      {"0", true, 0},
      {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"+12800", true, 12800},
      {"007", true, 7},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"+-1", false, 0},
      {"--1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"12a", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Not among the valid results in the table, so after a refusal it proves that nothing was
    // stored.
    int32_t storage = -77;
    std::string error;
    EXPECT_EQ(fillOption(&storage, "<n>", OptionInt32, c.value, &error), c.ok) << error;
    EXPECT_EQ(storage, c.ok ? c.stored : -77);
    if (!c.ok) {
      // rfind() with position 0 can match only at the start, so this checks the beginning of the
      // message and leaves the reason open.
      EXPECT_EQ(error.rfind("option '<n>': '", 0), 0u) << error;
    }
  }
}

TEST(FillOption, Int64AcceptsItsWholeRange) {
  struct Case {
    const char* value;
    bool ok;
    int64_t stored;
  };
  // 2^32 shows that the upper half is stored too. The last value has 23 digits, so it must be
  // refused while it is being read and not after wrapping.
  const Case cases[] = {
      {"-9223372036854775808", true, INT64_MIN}, {"9223372036854775807", true, INT64_MAX},
      {"4294967296", true, int64_t{1} << 32},    {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},        {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    int64_t storage = -77;
    std::string error;
    EXPECT_EQ(fillOption(&storage, "<n>", OptionInt64, c.value, &error), c.ok) << error;
    EXPECT_EQ(storage, c.ok ? c.stored : -77);
  }
}

TEST(FillOption, OutOfRangeNamesTheRange) {
  int32_t storage = 0;
  std::string error;
  // A well-formed number that does not fit gets a message of its own, different from the one for
  // text that is not a number.
  EXPECT_FALSE(fillOption(&storage, "<n>", OptionInt32, "3000000000", &error));
  EXPECT_EQ(error,
            "option '<n>': '3000000000' is outside the 32-bit range -2147483648..2147483647");
}

TEST(FillOption, ChoiceByExactNameOrIndex) {
  struct Case {
    const char* value;
    bool ok;
    uint8_t stored;
  };
  // The position in the comma-separated descriptor is what gets stored. Names must match in full
  // and in case, and an index takes no sign: "+1" is refused here though the integer options
  // accept a plus.
  const Case cases[] = {
      {"SHOWnoenc", true, 0}, {"HIDEnoenc", true, 1}, {"0", true, 0},   {"1", true, 1},
      {"2", false, 0},        {"-1", false, 0},       {"+1", false, 0}, {"hidenoenc", false, 0},
      {"HIDE", false, 0},     {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Neither index of the two choices, so an untouched byte can be recognised.
    uint8_t storage = 9;
    std::string error;
    EXPECT_EQ(fillOption(&storage, "SHOWnoenc,HIDEnoenc", OptionChoice, c.value, &error), c.ok)
        << error;
    EXPECT_EQ(storage, c.ok ? c.stored : 9);
  }
  uint8_t storage = 0;
  std::string error;
  fillOption(&storage, "SHOWnoenc,HIDEnoenc", OptionChoice, "maybe", &error);
  EXPECT_EQ(error,
            "option 'SHOWnoenc,HIDEnoenc': 'maybe' is not one of SHOWnoenc, HIDEnoenc or an "
            "index below 2");
}

TEST(FillOption, ChoicePastWhatAByteHoldsIsRefused) {
  // Builds 257 names, c0 to c256. The last one is in the list, but its index 256 does not fit the
  // uint8_t and would wrap to 0, silently picking c0. c255 is the last that can be stored, and the
  // index form has the same limit as the name.
  std::string descriptor = "c0";
  for (int i = 1; i <= 256; ++i)
    descriptor += ",c" + std::to_string(i);
  uint8_t storage = 0;
  std::string error;
  EXPECT_TRUE(fillOption(&storage, descriptor, OptionChoice, "c255", &error)) << error;
  EXPECT_EQ(storage, 255);
  EXPECT_FALSE(fillOption(&storage, descriptor, OptionChoice, "c256", &error));
  EXPECT_FALSE(fillOption(&storage, descriptor, OptionChoice, "256", &error));
  EXPECT_EQ(storage, 255);
}

TEST(FillOption, KindComesFromBitsEightToFifteen) {
  int32_t storage = 0;
  std::string error;
  // The kind byte here is 0x12, which selects the 32-bit integer; the bits above and below it are
  // set to show that they are ignored.
  EXPECT_TRUE(fillOption(&storage, "<n>", 0xAB0012FFu, "42", &error)) << error;
  EXPECT_EQ(storage, 42);
}

TEST(FillOption, ChannelTakesAnyValueWithoutStorage) {
  std::string error;
  // Null storage is an error for the other kinds, but this one has nothing to store, so it
  // succeeds with any text.
  EXPECT_TRUE(fillOption(nullptr, "<channel>", OptionChannel, "anything", &error)) << error;
}

TEST(FillOption, MissingStorageAndUnknownKindAreErrors) {
  for (uint32_t type : {OptionFilePath, OptionInt32, OptionInt64, OptionChoice, OptionText}) {
    SCOPED_TRACE(type);
    std::string error;
    // The value "1" is valid for these kinds, for the choice as the index of b, so the null
    // storage is the only ground for refusal.
    EXPECT_FALSE(fillOption(nullptr, "a,b", type, "1", &error));
    EXPECT_EQ(error, "option 'a,b': registered without storage");
  }
  int64_t storage = 0;
  std::string error;
  EXPECT_FALSE(fillOption(&storage, "<x>", kUnknownKind, "1", &error));
  // The message gives the whole type code in hexadecimal, not just the kind byte.
  EXPECT_EQ(error, "option '<x>': unknown option type 0x2300");
}

TEST(Options, RegistrationRecordsInOrderAndAppliesUserValues) {
  Options options;
  options.set("<maxSpikeTime>", "1000");
  options.set("SHOWnoenc,HIDEnoenc", "HIDEnoenc");
  options.set("<ldf>", "first.ldf");
  options.set("<ldf>", "bus.ldf");  // the later value wins

  char ldf[kFilePathSize] = "";
  int32_t spike = 12800;
  int32_t jitter = 200;
  uint8_t hide = 0;
  EXPECT_TRUE(options.registerOption(ldf, "<ldf>", OptionFilePath));
  EXPECT_TRUE(options.registerOption(&spike, "<maxSpikeTime>", OptionInt32));
  // The user set nothing for this one: registering still succeeds and the 200 stays.
  EXPECT_TRUE(options.registerOption(&jitter, "<jitterSyncFieldDiv>", OptionInt32));
  EXPECT_TRUE(options.registerOption(&hide, "SHOWnoenc,HIDEnoenc", OptionChoice));

  EXPECT_STREQ(ldf, "bus.ldf");
  EXPECT_EQ(spike, 1000);
  EXPECT_EQ(jitter, 200);
  EXPECT_EQ(hide, 1);

  const auto& registered = options.registered();
  ASSERT_EQ(registered.size(), 4u);
  EXPECT_EQ(registered[0].descriptor, "<ldf>");
  // The entry holds the plug-in's own address, not a copy of the text.
  EXPECT_EQ(registered[0].storage, ldf);
  EXPECT_EQ(registered[0].userValue, "bus.ldf");
  EXPECT_EQ(registered[1].typeCode, OptionInt32);
  EXPECT_EQ(registered[2].descriptor, "<jitterSyncFieldDiv>");
  // An empty optional marks a default that was kept, which differs from a user value that is an
  // empty string.
  EXPECT_FALSE(registered[2].userValue.has_value());
  EXPECT_EQ(registered[3].userValue, "HIDEnoenc");
  EXPECT_TRUE(options.errors().empty());
  EXPECT_TRUE(options.unregisteredValues().empty());
}

TEST(Options, RefusedValueIsCollectedAndTheDefaultStands) {
  Options options;
  options.set("<maxSpikeTime>", "lots");
  options.set("<ldf>", std::string(kFilePathSize, 'p'));
  int32_t spike = 12800;
  char ldf[kFilePathSize] = "default.ldf";
  // False reports the refused value, but the option is still recorded, as the count of 2 shows.
  EXPECT_FALSE(options.registerOption(&spike, "<maxSpikeTime>", OptionInt32));
  EXPECT_FALSE(options.registerOption(ldf, "<ldf>", OptionFilePath));

  EXPECT_EQ(spike, 12800);
  EXPECT_STREQ(ldf, "default.ldf");
  ASSERT_EQ(options.registered().size(), 2u);
  // A refused value is not listed as the user's value, since the storage still holds the default.
  // The reason goes to errors(), in the order of registration.
  EXPECT_FALSE(options.registered()[0].userValue.has_value());
  ASSERT_EQ(options.errors().size(), 2u);
  EXPECT_EQ(options.errors()[0], "option '<maxSpikeTime>': 'lots' is not a decimal integer");
  EXPECT_EQ(options.errors()[1], "option '<ldf>': path of 260 bytes does not fit 259");
  // Refused is not unknown: the option was asked for.
  EXPECT_TRUE(options.unregisteredValues().empty());
}

TEST(Options, ValuesNoRegistrationAskedForAreReported) {
  Options options;
  options.set("<typo>", "1");
  options.set("<channel>", "2");
  options.set("<another>", "x");
  EXPECT_TRUE(options.registerOption(nullptr, "<channel>", OptionChannel));
  EXPECT_EQ(options.findRegistered("<channel>")->userValue, "2");
  EXPECT_EQ(options.findRegistered("<typo>"), nullptr);
  // The list is sorted by name: "<another>" was set last but comes first. "<channel>" is absent
  // because it was registered.
  EXPECT_EQ(options.unregisteredValues(), (std::vector<std::string>{"<another>", "<typo>"}));
}

TEST(Options, NullDescriptorRegistersWithoutCrashing) {
  Options options;
  int32_t storage = 5;
  // A null descriptor is recorded as an empty one. No user value was set, so the storage keeps its
  // 5 and the call succeeds.
  EXPECT_TRUE(options.registerOption(&storage, nullptr, OptionInt32));
  ASSERT_EQ(options.registered().size(), 1u);
  EXPECT_EQ(options.registered()[0].descriptor, "");
  EXPECT_EQ(storage, 5);
}

}  // namespace
}  // namespace lindec::host
