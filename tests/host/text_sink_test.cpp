#include "host/text_sink.h"

#include <gtest/gtest.h>

#include <vector>

namespace lindec::host {
namespace {

TEST(TextSink, MergesRunsOfOneStyleAndSplitsOnChange) {
  TextSink sink;
  sink.write("ID ");
  sink.write("0x3C");
  sink.setStyle(19);
  sink.write(" checksum");
  sink.setStyle(19);  // unchanged: no split
  sink.write(" error");
  sink.setStyle(2);
  sink.write("");  // nothing written: no span in style 2
  sink.setStyle(1);
  sink.write(".");

  const std::vector<TextSpan> expected = {{1, "ID 0x3C"}, {19, " checksum error"}, {1, "."}};
  EXPECT_EQ(sink.spans(), expected);
  EXPECT_EQ(sink.plain(), "ID 0x3C checksum error.");
}

// Every style setting begins a piece, even when it keeps the style: a
// display that writes each signal after setting its style leaves one piece
// per signal inside one span.
TEST(TextSink, PiecesBeginAtEveryStyleSetting) {
  TextSink sink;
  sink.write("Lights");
  sink.setStyle(30);
  sink.write("Bit4: ");
  sink.write("No encoding defined!");
  sink.setStyle(30);
  sink.write("Reverse: ");
  sink.write("off ");
  sink.setStyle(30);
  sink.setStyle(3);  // nothing written in between: no piece
  sink.write("x");
  EXPECT_EQ(
      sink.pieces(),
      (std::vector<TextSpan>{
          {1, "Lights"}, {30, "Bit4: No encoding defined!"}, {30, "Reverse: off "}, {3, "x"}}));
  EXPECT_EQ(sink.spans(),
            (std::vector<TextSpan>{
                {1, "Lights"}, {30, "Bit4: No encoding defined!Reverse: off "}, {3, "x"}}));
  sink.clear();
  EXPECT_TRUE(sink.pieces().empty());
}

TEST(TextSink, ClearDropsTextAndReturnsToTheInitialStyle) {
  TextSink sink;
  sink.setStyle(30);
  sink.write("x");
  sink.clear();
  EXPECT_TRUE(sink.spans().empty());
  EXPECT_EQ(sink.plain(), "");
  sink.write("y");
  EXPECT_EQ(sink.spans(), (std::vector<TextSpan>{{TextSink::kInitialStyle, "y"}}));
}

}  // namespace
}  // namespace lindec::host
