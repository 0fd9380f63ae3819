// `lindec report` as users meet it: the refusals, and the page's static
// shape (what a browser test cannot see: the bytes of the file).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/run_lindec.h"
#include "tests/cli/run_shell.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = LINDEC_SOURCE_DIR "/examples/";

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // after "report CAPTURE"
  int exitCode;
  const char* message;
};

class ReportCommandRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(ReportCommandRefuses, WithAMessageAndNoPage) {
  std::vector<std::string> args = {"report", kExamples + "body_cluster.vcd"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  CommandResult result = runLindec(args);
  EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportCommandRefuses,
    testing::Values(
        Refusal{"no_output", {}, 2, "no output file given (-o REPORT.html)"},
        Refusal{"decode_only_flag",
                {"-o", "/tmp/x.html", "--format", "jsonl"},
                2,
                "--format is an option of decode and stats; lindec report does not take it"},
        Refusal{"unwritable",
                {"-o", "/nonexistent/dir/r.html"},
                2,
                "/nonexistent/dir/r.html: cannot write"},
        Refusal{"missing_ldf",
                {"-o", "/tmp/x.html", "--ldf", "/nonexistent.ldf"},
                2,
                "cannot read LDF '/nonexistent.ldf'"},
        Refusal{"bus_and_ldf",
                {"-o", "/tmp/x.html", "--bus", "0", "--ldf", "/nonexistent.ldf"},
                2,
                "with --bus each bus has its own LDF"},
        Refusal{"bus_missing_ldf",
                {"-o", "/tmp/x.html", "--bus", "0:/nonexistent.ldf"},
                2,
                "cannot read LDF '/nonexistent.ldf'"},
        Refusal{"bus_unknown_channel", {"-o", "/tmp/x.html", "--bus", "nowhere"}, 2, "nowhere"}),
    [](const auto& info) { return std::string(info.param.name); });

// The text between `open` and the next `close` after it.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  size_t from = text.find(open);
  if (from == std::string::npos) return "";
  from += open.size();
  return text.substr(from, text.find(close, from) - from);
}

// A title that holds the template's own markers and markup still lands in
// the page as text, and the data parses as the JSON it was; the page names
// no address outside itself, and its policy admits only its own code.
TEST(ReportCommand, WritesOneSelfContainedPage) {
  const fs::path out = fs::temp_directory_path() / ("lindec-report-" + std::to_string(getpid()));
  fs::create_directories(out);
  const std::string page = (out / "r.html").string();
  const std::string title = "@META@ @TITLE@ </script><b>&amp;</b>";
  CommandResult result = runLindec({"report", kExamples + "body_cluster.vcd", "--ldf",
                                    kExamples + "body_cluster.ldf", "-o", page, "--title", title});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("bytes per record besides the transitions"), std::string::npos);
  const std::string html = readWhole(page);

  EXPECT_EQ(between(html, "<title>", "</title>"),
            "&#64;META&#64; &#64;TITLE&#64; &lt;/script&gt;&lt;b&gt;&amp;amp;&lt;/b&gt;");
  const std::string metaText =
      between(html, "<script type=\"application/json\" id=\"lindec-meta\">", "</script>");
  EXPECT_EQ(metaText.find('<'), std::string::npos);
  const auto meta = nlohmann::json::parse(metaText);
  EXPECT_EQ(meta["title"], title);
  EXPECT_EQ(meta["database"]["signals"].size(), 36u);
  EXPECT_TRUE(meta["stats"]["bus"].is_object());

  const std::string policy =
      between(html, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
  EXPECT_EQ(policy.rfind("default-src 'none'; script-src 'sha256-", 0), 0u) << policy;
  EXPECT_EQ(html.find("://"), std::string::npos) << "the page names no address";
  // Four script elements: the data (three, never run) and the page's code.
  size_t scripts = 0;
  for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1))
    ++scripts;
  EXPECT_EQ(scripts, 4u);
  fs::remove_all(out);
}

// The report reads its capture as decode does: from standard input, as a
// raw sample stream, with the cluster inferred from the traffic.
TEST(ReportCommand, TakesDecodesInputOptions) {
  const std::string fixtures = LINDEC_SOURCE_DIR "/tests/fixtures/captures/";
  for (const std::string& input :
       {"cat " + shellQuoted(fixtures + "TLIN_IDLE.sr") + " | $LINDEC report - --channel 2",
        "zcat " + shellQuoted(fixtures + "TLIN_IDLE.bin.gz") +
            " | $LINDEC report - --input-format binary --samplerate 200k --channel 2 --threads "
            "2"}) {
    CommandResult result = runShell(input +
                                    " --ldf auto -o \"$TMP/r.html\" && grep -c "
                                    "'lindec-records' \"$TMP/r.html\"");
    EXPECT_EQ(result.exitCode, 0) << input << "\n" << result.err;
    EXPECT_NE(result.err.find("inferred the cluster from the capture: 8 identifier(s)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("500 layer-2 records"), std::string::npos) << result.err;
  }
}

// The page's embedded data, parsed.
nlohmann::json pageMeta(const std::string& page) {
  return nlohmann::json::parse(between(
      readWhole(page), "<script type=\"application/json\" id=\"lindec-meta\">", "</script>"));
}

class ReportFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lindec-report-files-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

// A response that follows the identifier at once measures a nanosecond or
// so below zero from the sync field's bit time; the page shows no overlap.
TEST_F(ReportFiles, ResponseSpacesAreNeverNegativeFromRounding) {
  ASSERT_EQ(runLindec({"report", kExamples + "body_cluster.vcd", "--ldf",
                       kExamples + "body_cluster.ldf", "-o", path("r.html")})
                .exitCode,
            0);
  size_t answered = 0;
  const auto meta = pageMeta(path("r.html"));
  for (const auto& id : meta["stats"]["ids"]) {
    if (id["responseSpaceNs"].is_null()) continue;
    ++answered;
    EXPECT_GE(id["responseSpaceNs"]["min"].get<int64_t>(), 0) << id.dump();
  }
  EXPECT_GT(answered, 5u);
}

// Without an LDF the rows are the frames the statistics count, grouped from
// layer 1, and the load over time adds up to the summary's load.
TEST_F(ReportFiles, WithoutAnLdfTheFramesComeFromLayer1) {
  const std::string capture = LINDEC_SOURCE_DIR "/tests/fixtures/captures/TLIN_IDLE.sr";
  const CommandResult stats = runLindec({"stats", capture, "--channel", "2", "--format", "json"});
  ASSERT_EQ(stats.exitCode, 0) << stats.err;
  const auto bus = nlohmann::json::parse(stats.out)["bus"];
  const CommandResult made = runLindec({"report", capture, "--channel", "2", "-o", path("r.html")});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const auto meta = pageMeta(path("r.html"));
  EXPECT_EQ(meta["framesFrom"], "layer1");
  EXPECT_NE(readWhole(path("r.html")).find("data-frames=\"" + bus["frames"].dump() + "\""),
            std::string::npos);
  double sum = 0;
  const auto& load = meta["stats"]["loadOverTime"]["load"];
  for (const auto& value : load)
    sum += value.get<double>();
  EXPECT_NEAR(sum / static_cast<double>(load.size()), bus["load"].get<double>(), 1e-3);
  for (const auto& frame : meta["stats"]["worstFrames"])
    EXPECT_TRUE(frame["index"].is_number()) << frame.dump();
}

// One bus named with --bus is the one-bus page, byte for byte.
TEST_F(ReportFiles, OneBusIsTheOneBusPage) {
  const std::string ldf = kExamples + "body_cluster.ldf";
  ASSERT_EQ(runLindec({"synth", "-o", path("two.sr"), "--random", "20", "--bus-script",
                       "LIN1=" + kExamples + "body_cluster.lin", "--bus-script",
                       "LIN2=" + kExamples + "body_cluster.lin"})
                .exitCode,
            0);
  for (const std::string& ldfChoice : {std::string(""), ":" + ldf}) {
    std::vector<std::string> oneBus = {"report", path("two.sr"), "--channel",
                                       "LIN2",   "-o",           path("one.html")};
    if (!ldfChoice.empty()) oneBus.insert(oneBus.end(), {"--ldf", ldf});
    ASSERT_EQ(runLindec(oneBus).exitCode, 0);
    const CommandResult named =
        runLindec({"report", path("two.sr"), "--bus", "LIN2" + ldfChoice, "-o", path("bus.html")});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(readWhole(path("bus.html")), readWhole(path("one.html"))) << ldfChoice;
  }
}

}  // namespace
}  // namespace lindec::cli
