/*
 * Renders small hand-built models to text lines and checks what a user would see: figures,
 * filters, highlights, and how rows share a limited height. Most tests strip the escape sequences
 * with plain and squeeze the blanks before searching, so they depend on the wording and not on
 * colours or column widths. The highlight tests search the raw lines instead. The wall time passed
 * to the drawing decides whether a change still counts as recent.
 */
#include "monitor/monitor_draw.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "monitor/screen_lines.h"
#include "tests/monitor/model_fixture.h"

namespace lindec::monitor {
namespace {

// A line without its escape sequences (ESC [ digits and ; up to m).
std::string plain(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      // Jumps to the closing m, which the loop's increment then steps over. A sequence that never
      // closes drops the rest of the line.
      i = line.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    out += line[i];
  }
  return out;
}

// Runs of blanks as one: the columns' widths do not matter to the checks.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines)
    all += plain(line) + "\n";
  return all;
}

bool validUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the character's length: C2, the first byte of the degree sign, has 110
    // as its top three bits and so takes two bytes.
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    // A character whose last bytes were cut off at the end of the line is caught here, before the
    // loop below would read past the text.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// A cluster of a few identifiers, one of them with errors and a unit
// outside ASCII.
MonitorModel clusterModel() {
  // Four frames over three identifiers, all added at wall time 0: 0x10 at 0 and 20 ms, 0x20 at 5
  // ms with a checksum error, 0x30 at 8 ms.
  MonitorModel model({""});
  SeenFrame command = frameOf(0x10, 0, {0x05, 0x50, 0xC8, 0x00}, 0, "BCM_Command");
  command.signals = {{"LockRequest", "lock"}, {"InteriorLight", "40 %"}};
  model.add(0, command, 0);
  SeenFrame status = frameOf(0x20, 5, {0x02, 0x64, 0x82}, ChecksumError, "DoorFL_Status");
  // The literal is split before the C because a hex escape takes in every hex digit that follows,
  // and C is one.
  status.signals = {{"DoorFL_Temperature",
                     "25 \xc2\xb0"
                     "C"}};
  model.add(0, status, 0);
  model.add(0, frameOf(0x30, 8, {0x00, 0x10}, 0, "RainLight_Data"), 0);
  command.start = 20 * kMs;
  // The repeated frame comes without a name, so the table has to keep the one from the first
  // frame.
  command.name.clear();
  model.add(0, command, 0);
  return model;
}

constexpr int64_t kLater = 10'000'000'000;  // every highlight aged away

TEST(MonitorDraw, TheTableShowsEachIdentifierWithItsFigures) {
  const std::string screen = joined(screenLines(clusterModel(), {}, 200, 20, kLater));
  EXPECT_NE(screen.find("frames 4  errors 1"), std::string::npos) << screen;
  // Two frames 20 ms apart give the count 2 and the period 20.0 ms. The later one is also the
  // newest on the bus, hence the age 0.00 s, and the dash stands for no errors.
  EXPECT_NE(squeezed(screen).find("0x10 BCM_Command 05 50 C8 00 2 20.0 ms 0.00 s - "
                                  "LockRequest: lock | InteriorLight: 40 %"),
            std::string::npos)
      << screen;
  // A single frame has no period, so a dash takes its place. It started at 5 ms and the bus stands
  // at 20 ms, an age of 15 ms that is shown as 0.01 s.
  EXPECT_NE(squeezed(screen).find("0x20 DoorFL_Status 02 64 82 1 - 0.01 s checksum 1 "
                                  "DoorFL_Temperature: 25 \xc2\xb0"
                                  "C"),
            std::string::npos)
      << screen;
}

TEST(MonitorDraw, EveryLineFitsTheTerminal) {
  for (size_t width : {1u, 12u, 40u, 80u, 132u}) {
    for (size_t height : {1u, 3u, 5u, 24u}) {
      for (ViewMode mode : {ViewMode::Table, ViewMode::FrameList}) {
        ViewState view;
        view.mode = mode;
        // Wall time 0 keeps the highlights on, so the lines carry escape sequences while they are
        // cut to the width. These take no columns, which is why plain removes them before
        // measuring.
        const auto lines = screenLines(clusterModel(), view, width, height, 0);
        EXPECT_LE(lines.size(), height);
        for (const std::string& line : lines) {
          EXPECT_LE(columnsOf(plain(line)), width) << line;
          EXPECT_TRUE(validUtf8(line)) << "cut inside a character: " << line;
        }
      }
    }
  }
}

TEST(MonitorDraw, RowsBeyondTheHeightAreCountedNotDropped) {
  MonitorModel model({""});
  for (int id = 0; id < 10; ++id)
    model.add(0, frameOf(id, id, {1}), 0);
  // Title, bus line, column heads, then room for three lines.
  const auto lines = screenLines(model, {}, 100, 6, kLater);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(plain(lines[3]).find("0x00"), std::string::npos);
  EXPECT_NE(plain(lines[5]).find("... 8 more identifier(s)"), std::string::npos) << lines[5];
}

TEST(MonitorDraw, ErrorsOnlyLeavesOutTheRowsWithoutErrors) {
  ViewState view;
  view.errorsOnly = true;
  const std::string screen = joined(screenLines(clusterModel(), view, 200, 20, kLater));
  EXPECT_NE(screen.find("0x20 DoorFL_Status"), std::string::npos);
  EXPECT_EQ(screen.find("0x10"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("0x30"), std::string::npos);
  EXPECT_NE(screen.find("[errors only]"), std::string::npos);
  // The frame list filters the same way.
  view.mode = ViewMode::FrameList;
  const std::string frames = joined(screenLines(clusterModel(), view, 200, 20, kLater));
  EXPECT_NE(frames.find("0x20 DoorFL_Status"), std::string::npos);
  EXPECT_EQ(frames.find("0x10"), std::string::npos) << frames;
}

TEST(MonitorDraw, TheFrameListShowsTheLatestFramesOldestFirst) {
  ViewState view;
  view.mode = ViewMode::FrameList;
  // Room for two frames below the title and the bus line.
  const auto lines = screenLines(clusterModel(), view, 200, 4, kLater);
  ASSERT_EQ(lines.size(), 4u);
  // A reverse search limited to position 0 matches only at the start of the line. The two newest
  // frames, at 8 and 20 ms, fill the room, and the newest comes last.
  EXPECT_EQ(squeezed(plain(lines[2])).rfind(" 0.008000 0x30 RainLight_Data", 0), 0u) << lines[2];
  EXPECT_EQ(squeezed(plain(lines[3])).rfind(" 0.020000 0x10 ", 0), 0u) << lines[3];
}

TEST(MonitorDraw, ChangedRowsAreHighlightedAndErrorsRed) {
  const MonitorModel model = clusterModel();
  // At wall time 0 every row has just changed; the errored one is red.
  auto lineOf = [](const std::vector<std::string>& lines, const std::string& id) {
    for (const std::string& line : lines)
      if (plain(line).rfind(id, 0) == 0) return line;
    // An empty string means no row begins with the identifier.
    return std::string();
  };
  const auto fresh = screenLines(model, {}, 200, 20, 0);
  EXPECT_NE(lineOf(fresh, "0x10").find(kChanged), std::string::npos);
  EXPECT_NE(lineOf(fresh, "0x20").find(kError), std::string::npos);
  const auto aged = screenLines(model, {}, 200, 20, kLater);
  EXPECT_EQ(lineOf(aged, "0x10").find("\x1b["), std::string::npos) << "no highlight once aged";
  // A row that has counted errors keeps its errors column red.
  EXPECT_NE(lineOf(aged, "0x20").find(std::string(kError) + "checksum 1"), std::string::npos);
}

TEST(MonitorDraw, SeveralBusesShareTheHeight) {
  MonitorModel model({"body", "seats"});
  for (int id = 0; id < 8; ++id) {
    model.add(0, frameOf(id, id, {1}), 0);
    // The second bus uses identifiers from 0x20 up and the first stays below 0x08, so a 0x20 on
    // the screen can only come from the second. Their sixteen rows do not fit into thirteen lines.
    model.add(1, frameOf(0x20 + id, id, {2}), 0);
  }
  const auto lines = screenLines(model, {}, 120, 13, kLater);
  EXPECT_EQ(lines.size(), 13u);
  const std::string screen = joined(lines);
  const size_t body = screen.find("bus body"), seats = screen.find("bus seats");
  ASSERT_NE(body, std::string::npos);
  ASSERT_NE(seats, std::string::npos);
  EXPECT_LT(body, seats);
  EXPECT_NE(screen.find("0x20"), std::string::npos) << "the second bus shows rows too";
}

TEST(MonitorDraw, TheBusLineSaysTheLdfComplained) {
  MonitorModel model = clusterModel();
  EXPECT_EQ(joined(screenLines(model, {}, 200, 5, kLater)).find("complained"), std::string::npos);
  FeedBatch batch;
  // The batch carries no frames, so the complaint count alone must bring up the note on the bus
  // line.
  batch.ldfComplaints = 2;
  model.take(batch, 0);
  const auto lines = screenLines(model, {}, 200, 5, kLater);
  EXPECT_NE(lines[1].find(std::string(kError) + "  the LDF's load complained 2 time(s)"),
            std::string::npos)
      << lines[1];
}

TEST(MonitorDraw, TheScreenIsDrawnFromHomeAndClearedAfter) {
  ViewState view;
  view.paused = true;
  const std::string screen = drawScreen(clusterModel(), view, 80, 10, kLater);
  // ESC [H moves the cursor to the top left and ESC [J clears from the cursor to the end of the
  // screen, so leftovers of a taller earlier screen vanish.
  EXPECT_EQ(screen.rfind("\x1b[H", 0), 0u);
  EXPECT_EQ(screen.substr(screen.size() - 3), "\x1b[J");
  EXPECT_NE(screen.find("PAUSED"), std::string::npos);
}

}  // namespace
}  // namespace lindec::monitor
