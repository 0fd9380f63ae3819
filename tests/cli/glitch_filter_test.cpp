// Noisy lines as a probe on the raw wire records them: the glitch filter
// gives the decode of the clean line back, at any samplerate, window and
// thread count; the line-quality figures count exactly the glitches that
// were placed; without the filter, the command says that it would help.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

using json = nlohmann::json;
using test_helpers::ScratchDir;

// One round of traffic at 19200 baud; `noisy` adds glitches of 1 to 8 us of
// both levels: in a sync field, in the idle after unanswered headers, in a
// break, in the identifier and in response bytes. The glitches of one round:
// recessive: sync 8 us, break 4 us, identifier 6 us, response 3 us;
// dominant: after headers 2 us and 5 us, response 1 us.
std::string round(bool noisy) {
  auto with = [noisy](const char* glitches) { return noisy ? std::string(" ") + glitches : ""; };
  return "frame 0x10 01 02 03 04" + with("glitch=14.5:8000") + "\n" +  // sync start bit
         "header 0x11" + with("glitch=40:2000") + "\n" +               // 6 bits after it
         "frame 0x12 00 FF" + with("glitch=5:4000 glitch=39.5:3000 glitch=50.5:1000") + "\n" +
         "frame 0x14 FF 00 81" + with("glitch=24.5:6000") + "\n" +  // the identifier's start bit
         "header 0x15" + with("glitch=45:5000") + "\n" + "frame 0x16 11 22 33 44 55 66 77 88\n";
}

constexpr int kRounds = 3;

std::string script(bool noisy) {
  // Three dominant 2 us glitches on the idle line before the first break.
  std::string text = "baud 19200\ngap 30\nidle 40\n";
  if (noisy) text += "glitches dominant 3 2us every 500us at 300us\n";
  for (int i = 0; i < kRounds; ++i)
    text += round(noisy);
  return text + "idle 40\n";
}

class GlitchFilterCommand : public testing::Test {
 protected:
  // The clean and the noisy capture at `rate`, and the clean one's LDF.
  void render(const std::string& rate) {
    clean_ = dir_.file("clean-" + rate + ".sr");
    noisy_ = dir_.file("noisy-" + rate + ".sr");
    ldf_ = dir_.file("cluster.ldf");
    for (auto [file, noisy] : {std::pair{clean_, false}, std::pair{noisy_, true}}) {
      const std::string lin = dir_.write(noisy ? "noisy.lin" : "clean.lin", script(noisy));
      const CommandResult made = runLindec({"synth", lin, "-o", file, "--samplerate", rate});
      ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    const CommandResult ldf = runLindec({"ldf", "--infer", clean_, "-o", ldf_});
    ASSERT_EQ(ldf.exitCode, 0) << ldf.err;
  }

  CommandResult decode(const std::string& capture, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"decode", capture, "--ldf", ldf_};
    args.insert(args.end(), extra.begin(), extra.end());
    return runLindec(args);
  }

  ScratchDir dir_;
  std::string clean_, noisy_, ldf_;
};

TEST_F(GlitchFilterCommand, AutoDecodesTheFramesOfTheCleanLineAtEverySamplerate) {
  for (const char* rate : {"200kHz", "500kHz", "1MHz"}) {
    SCOPED_TRACE(rate);
    render(rate);
    const CommandResult clean = decode(clean_);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.err.find("--glitch-filter"), std::string::npos) << clean.err;

    const CommandResult raw = decode(noisy_);
    EXPECT_NE(raw.out, clean.out) << "the glitches should have spoilt the decode";
    EXPECT_NE(raw.err.find("--glitch-filter auto removes them"), std::string::npos) << raw.err;

    const CommandResult filtered = decode(noisy_, {"--glitch-filter", "auto"});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    EXPECT_EQ(filtered.out, clean.out);
    EXPECT_NE(filtered.err.find("note: glitch filter 13 us: a quarter bit at 19"),
              std::string::npos)
        << filtered.err;
    // In one pass (and through the inferred cluster) the same.
    EXPECT_EQ(decode(noisy_, {"--glitch-filter", "auto", "--window", "0"}).out, clean.out);
    const CommandResult inferred =
        runLindec({"decode", noisy_, "--ldf", "auto", "--glitch-filter", "auto"});
    EXPECT_EQ(inferred.out, runLindec({"decode", clean_, "--ldf", "auto"}).out);
  }
}

TEST_F(GlitchFilterCommand, FilteredOutputIsTheSameAtAnyWindowAndThreadCount) {
  render("500kHz");
  const std::string whole =
      decode(noisy_, {"--glitch-filter", "auto", "--format", "jsonl", "--window", "0"}).out;
  ASSERT_FALSE(whole.empty());
  for (const char* window : {"1", "2", "512"}) {
    for (const char* threads : {"1", "3"}) {
      EXPECT_EQ(decode(noisy_, {"--glitch-filter", "auto", "--format", "jsonl", "--window", window,
                                "--threads", threads})
                    .out,
                whole)
          << "window " << window << ", threads " << threads;
    }
  }
  // The hint counts the same pulses, at the same faults, in one pass or in
  // windows.
  auto hintOf = [this](const char* window) {
    const std::string err = decode(noisy_, {"--window", window}).err;
    const size_t at = err.find("note: the line has");
    return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
  };
  EXPECT_NE(hintOf("0"), "");
  EXPECT_EQ(hintOf("0"), hintOf("2"));

  // One bus of several takes its filter as a one-bus decode does.
  const CommandResult bus =
      runLindec({"decode", noisy_, "--bus", "lin:" + ldf_, "--glitch-filter", "auto"});
  const CommandResult cleanBus = runLindec({"decode", clean_, "--bus", "lin:" + ldf_});
  ASSERT_EQ(bus.exitCode, 0) << bus.err;
  EXPECT_EQ(bus.out, cleanBus.out);
  EXPECT_NE(bus.err.find("lindec: bus lin: note: glitch filter"), std::string::npos) << bus.err;
}

TEST_F(GlitchFilterCommand, AWidthThatWouldEatBitsIsCappedWithAWarning) {
  render("1MHz");
  const CommandResult wide = decode(noisy_, {"--glitch-filter", "1.5bit", "--quiet"});
  EXPECT_EQ(wide.exitCode, 0) << wide.err;
  EXPECT_NE(wide.err.find("warning: glitch filter capped at 26 us (half a bit at 19"),
            std::string::npos)
      << wide.err;
  EXPECT_NE(wide.err.find("1.5bit would remove real bits"), std::string::npos) << wide.err;
  EXPECT_EQ(wide.out, decode(clean_).out);

  // At 1 MHz no pulse is shorter than 1 us: such a filter is a mistake.
  const CommandResult useless = decode(noisy_, {"--glitch-filter", "1us", "--quiet"});
  EXPECT_EQ(useless.exitCode, 0) << useless.err;
  EXPECT_NE(useless.err.find("warning: glitch filter 1 us as given"), std::string::npos)
      << useless.err;
  EXPECT_NE(useless.err.find("it removes nothing, since no pulse is shorter than a sample (1 us)"),
            std::string::npos)
      << useless.err;

  for (const char* bad : {"2", "fast", "-1us"}) {
    const CommandResult refused = decode(noisy_, {"--glitch-filter", bad});
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_NE(refused.err.find("--glitch-filter takes a width such as 2us"), std::string::npos)
        << refused.err;
  }
}

TEST_F(GlitchFilterCommand, LineQualityCountsTheGlitchesThatWerePlaced) {
  render("1MHz");
  for (const char* window : {"0", "2"}) {
    const CommandResult stats = runLindec({"stats", noisy_, "--ldf", ldf_, "--glitch-filter",
                                           "auto", "--format", "json", "--window", window});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    const json line = json::parse(stats.out)["lineQuality"];
    // A quarter of the shortest sync bit sampled at 1 MHz: 416 us over 8.
    EXPECT_EQ(line["boundNs"], 13000);
    EXPECT_EQ(line["pulses"], 3 + 7 * kRounds);
    EXPECT_EQ(line["byLevel"], json::parse(R"({"dominant":12,"recessive":12})"));
    EXPECT_EQ(line["byPlace"], json::parse(R"({"idle":3,"break":3,"syncField":3,"header":3,
                                               "response":6,"betweenFrames":6})"));
    // Widths by microsecond: 1, 2 (idle and after headers), 3, 4, 5, 6, 8.
    std::vector<std::pair<int, int>> histogram;
    for (const json& bin : line["histogram"])
      histogram.emplace_back(bin["fromNs"].get<int>() / 1000, bin["count"].get<int>());
    EXPECT_EQ(histogram, (std::vector<std::pair<int, int>>{
                             {1, 3}, {2, 6}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {8, 3}}));
    EXPECT_EQ(line["worstSecond"]["pulses"], 24);
    // The master's sync fields at 1 MHz: 19200 baud, give or take one sample.
    const json master = line["senders"][0];
    EXPECT_EQ(master["sender"], "master");
    EXPECT_LE(master["max"].get<double>() - master["min"].get<double>(),
              2 * master["oneSample"].get<double>());
    EXPECT_NEAR(master["oneSample"].get<double>(), 19200.0 * 1000 / (8 * 52083.3), 1);
  }
  // At 200 kHz the same master measures 19047.6 to 19277.1 baud: one sample
  // (5 us) over a sync field's eight bits, which the figure says.
  render("200kHz");
  const CommandResult coarse = runLindec({"stats", clean_, "--ldf", ldf_, "--format", "json"});
  ASSERT_EQ(coarse.exitCode, 0) << coarse.err;
  const json master = json::parse(coarse.out)["lineQuality"]["senders"][0];
  EXPECT_NEAR(master["min"].get<double>(), 19047.6, 0.1);
  EXPECT_NEAR(master["max"].get<double>(), 19277.1, 0.1);
  EXPECT_NEAR(master["oneSample"].get<double>(), 19277.1 * 5000 / (8 * 51875.0), 0.5);
  EXPECT_EQ(json::parse(coarse.out)["lineQuality"]["pulses"], 0);

  render("1MHz");
  const CommandResult text = runLindec({"stats", noisy_, "--ldf", ldf_});
  EXPECT_NE(text.out.find("Line quality (the raw line: pulses under 13.0 us, a quarter bit)"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.err.find("note: the line has 24 pulses shorter than a quarter bit (1 us to 8 us)"),
            std::string::npos)
      << text.err;
}

}  // namespace
}  // namespace lindec::cli
