// Broken text captures: each error names the file and the line at fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

// One broken input and what its error must say. An empty channel requests none, so the reader has
// to choose the wire or column itself.
struct Malformed {
  const char* name;  // also the file name
  const char* content;
  const char* channel;
  // Each must occur somewhere in the message. One such as ".vcd:6:" joins the end of the file name
  // to the expected line number, which pins the line without spelling out the temporary directory.
  std::vector<std::string> fragments;
};

class MalformedTest : public ::testing::TestWithParam<Malformed> {};

// Runs for every entry of both lists below, through readCapture rather than a reader for one
// format.
TEST_P(MalformedTest, FailsNamingFileAndLine) {
  const Malformed& c = GetParam();
  const std::string path = test::writeTemp(c.name, c.content);
  ReadOptions options;
  options.channel = c.channel;
  Capture capture;
  std::string error;
  // ASSERT, because after a successful read there would be no message worth checking.
  ASSERT_FALSE(readCapture(path, options, &capture, &error));
  // rfind with position 0 can match only at the start, so this demands that the message begins
  // with the path.
  EXPECT_EQ(error.rfind(path, 0), 0u) << error;
  for (const std::string& f : c.fragments)
    EXPECT_NE(error.find(f), std::string::npos) << "missing '" << f << "' in: " << error;
}

#define HEAD "$timescale 1 ns $end\n$var wire 1 ! rx $end\n$enddefinitions $end\n"

// Faults that show only once the header is complete, such as a missing or ambiguous wire, are
// reported at the $enddefinitions line; a bad timescale is reported at its $end, with number and
// unit joined as '1ks'. The large timestamps fail in two ways: 9223372036854775808 is 2^63, one
// more than a signed 64-bit time holds, and is "out of range", while 18446744073709551616 is 2^64
// and already a "bad timestamp". In overflow.vcd the number is small enough, but times 100 s it
// comes to about 1e22 ns. A wire without any value is a fault of the whole file, so no line is
// expected there.
INSTANTIATE_TEST_SUITE_P(
    Vcd, MalformedTest,
    ::testing::Values(
        Malformed{"truncated.vcd",
                  "$timescale 1 ns $end\n$var wire 1 ! rx $end\n",
                  "",
                  {".vcd:2:", "without $enddefinitions"}},
        Malformed{"open_command.vcd",
                  "$var wire 1 ! rx $end\n$scope module t\n",
                  "",
                  {".vcd:2:", "without $enddefinitions"}},
        Malformed{
            "bad_time.vcd", HEAD "#0\n1!\n#12a\n0!\n", "", {".vcd:6:", "bad timestamp '#12a'"}},
        Malformed{"negative_time.vcd", HEAD "#-5\n1!\n", "", {".vcd:4:", "bad timestamp"}},
        Malformed{"backwards.vcd",
                  HEAD "#0\n1!\n#20\n0!\n#10\n1!\n",
                  "",
                  {".vcd:8:", "backwards", "#10 after #20"}},
        Malformed{"unknown_code.vcd",
                  HEAD "#0\n1!\n#5\n0?\n",
                  "",
                  {".vcd:7:", "unknown identifier code '?'"}},
        Malformed{"unknown_code_vector.vcd", HEAD "#0\nb1 %\n", "", {".vcd:5:", "'%'"}},
        Malformed{"no_code.vcd", HEAD "#0\n1\n", "", {".vcd:5:", "without identifier code"}},
        Malformed{
            "vector_no_code.vcd", HEAD "#0\nb1\n", "", {".vcd:5:", "without identifier code"}},
        Malformed{"garbage.vcd", HEAD "#0\n1!\njunk\n", "", {".vcd:6:", "unexpected 'junk'"}},
        Malformed{"header_garbage.vcd",
                  "$timescale 1 ns $end\nrx\n",
                  "",
                  {".vcd:2:", "unexpected 'rx' in the header"}},
        Malformed{
            "timescale.vcd", "$timescale 3 ns $end\n", "", {".vcd:1:", "bad timescale '3ns'"}},
        Malformed{"timescale_unit.vcd", "$timescale\n 1 ks\n$end\n", "", {".vcd:3:", "'1ks'"}},
        Malformed{"var.vcd", "$var wire 1 ! $end\n", "", {".vcd:1:", "malformed $var"}},
        Malformed{"no_wire.vcd",
                  "$var wire 8 ! bus $end\n$enddefinitions $end\n",
                  "",
                  {".vcd:2:", "no 1-bit wire"}},
        Malformed{"no_such_wire.vcd", HEAD "#0\n1!\n", "tx", {".vcd:3:", "no wire 'tx'", "0 'rx'"}},
        Malformed{"several.vcd",
                  "$var wire 1 ! rx $end\n$var wire 1 \" tx $end\n$enddefinitions $end\n",
                  "",
                  {".vcd:3:", "2 wires", "0 'rx', 1 'tx'"}},
        Malformed{"no_value.vcd", HEAD "#0\n#10\n", "", {".vcd:", "'rx' never has a value"}},
        Malformed{"overflow.vcd",
                  "$timescale 100 s $end\n$var wire 1 ! rx $end\n$enddefinitions $end\n"
                  "#0\n1!\n#99999999999\n",
                  "",
                  {".vcd:6:", "out of range"}},
        Malformed{"overflow_ns.vcd",
                  "$timescale 1 ns $end\n$var wire 1 ! rx $end\n$enddefinitions $end\n"
                  "#0\n1!\n#9223372036854775808\n",
                  "",
                  {".vcd:6:", "out of range"}},
        Malformed{"plus_time.vcd", HEAD "#+5\n1!\n", "", {".vcd:4:", "bad timestamp '#+5'"}},
        Malformed{"wide_time.vcd",
                  HEAD "#0\n1!\n#18446744073709551616\n",
                  "",
                  {".vcd:6:", "bad timestamp"}}),
    [](const ::testing::TestParamInfo<Malformed>& info) {
      // gtest allows only letters, digits and underscores in test names, so the dot is replaced:
      // "bad_time.vcd" becomes "bad_time_vcd".
      std::string n = info.param.name;
      return n.substr(0, n.find('.')) + "_" + n.substr(n.find('.') + 1);
    });

INSTANTIATE_TEST_SUITE_P(
    Csv, MalformedTest,
    ::testing::Values(
        Malformed{"no_header.csv", "0,1\n1,0\n", "", {".csv:1:", "missing header"}},
        Malformed{"empty.csv", "", "", {".csv:1:", "missing header"}},
        Malformed{"only_time.csv", "time_ns\n0\n", "", {".csv:1:", "no level column"}},
        Malformed{
            "bad_time.csv", "time,rx\n0.0001,1\n0.00x2,0\n", "", {".csv:3:", "bad time '0.00x2'"}},
        Malformed{"float_ns.csv", "time_ns,rx\n0,1\n1.5,0\n", "", {".csv:3:", "bad time '1.5'"}},
        Malformed{"sign_ns.csv", "time_ns,rx\n+0,1\n+-5,0\n", "", {".csv:3:", "bad time '+-5'"}},
        Malformed{"bare_sign_ns.csv", "time_ns,rx\n0,1\n-,0\n", "", {".csv:3:", "bad time '-'"}},
        Malformed{"overflow_ns.csv",
                  "time_ns,rx\n0,1\n9223372036854775808,0\n",
                  "",
                  {".csv:3:", "bad time '9223372036854775808'"}},
        Malformed{"columns.csv",
                  "time_ns,rx,tx\n0,1,1\n5,0\n",
                  "rx",
                  {".csv:3:", "2 fields, expected 3"}},
        Malformed{"level.csv", "time_ns,rx\n0,1\n5,2\n", "", {".csv:3:", "level '2'", "'rx'"}},
        Malformed{"other_level.csv", "time_ns,rx,tx\n0,1,x\n", "rx", {".csv:2:", "column 'tx'"}},
        Malformed{
            "backwards.csv", "time,rx\n# comment\n0.5,1\n0.25,0\n", "", {".csv:4:", "backwards"}},
        Malformed{"no_rows.csv", "time_ns,rx\n\n", "", {".csv:", "no data rows"}},
        Malformed{"no_column.csv",
                  "time_ns,rx,tx\n0,1,1\n",
                  "lin",
                  {".csv:1:", "no column 'lin'", "0 'rx', 1 'tx'"}},
        Malformed{"several.csv", "time_ns,rx,tx\n0,1,1\n", "", {".csv:1:", "2 columns"}}),
    [](const ::testing::TestParamInfo<Malformed>& info) {
      // Keeping the extension in the name tells backwards_csv from backwards_vcd in a test
      // listing.
      std::string n = info.param.name;
      return n.substr(0, n.find('.')) + "_" + n.substr(n.find('.') + 1);
    });

// A file that cannot be opened has no line to report, so only the path is looked for.
TEST(Malformed, MissingFileIsNamed) {
  Capture capture;
  std::string error;
  EXPECT_FALSE(readCapture("/nonexistent/capture.vcd", {}, &capture, &error));
  EXPECT_NE(error.find("/nonexistent/capture.vcd"), std::string::npos) << error;
}

}  // namespace
}  // namespace lindec::capture
