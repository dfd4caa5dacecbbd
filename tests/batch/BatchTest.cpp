// vorn-batch run as a program: its files against the same commands given to a conversion
// directly, hand-worked statistics, and its two kinds of error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../files/PngFixtures.h"
#include "../files/SystemCalls.h"
#include "Conversion.h"
#include "Decoders.h"
#include "Exports.h"
#include "FailureOf.h"
#include "Sanitized.h"
#include "ScratchFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

// Replaces a file already at the path. The stream is a temporary, so it is flushed and closed at
// the end of the statement, and a vorn-batch started on the next line reads the whole file.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Gives an empty vector for a file that cannot be opened, so two absent files would compare equal.
// That is why callers check the exit status or a size before they trust that two files match.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator takes raw characters; istream_iterator would skip whitespace bytes and so
  // shorten binary files.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Goes through ReadBytes and builds the string from a range, so zero bytes survive. The test of
// saves to "-" needs this, as its standard output holds a PNG after the text.
std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// What one run left behind. A status of -1 means that it did not end by an exit, which keeps it
// apart from the program's own codes 0, 1 and 2.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of any text: inside single quotes the shell leaves everything alone except
// the single quote itself. That one closes the quotes, adds an escaped quote and opens them again,
// so a'b becomes 'a'\''b'.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the program through the shell and waits for it to end. Both output streams go to files in
// the scratch folder, are read back as whole strings and then removed. The test's own arguments
// must therefore not use the names stdout.txt and stderr.txt.
Outcome RunBatch(const ScratchFolder& scratch, const Args& args) {
  std::string command = Quoted(VORN_BATCH);
  for (const std::string& arg : args) command.append(" ").append(Quoted(arg));
  command.append(" >").append(Quoted(scratch / "stdout.txt")).append(" 2>").append(Quoted(scratch / "stderr.txt"));
  // std::system returns a wait status, not an exit code, so an exit with 2 has to be unpacked by
  // the macros before it can be compared with 2.
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = ReadText(scratch / "stdout.txt");
  outcome.err = ReadText(scratch / "stderr.txt");
  // Both files go before the caller sees the folder again, because tests compare dir.Names() with
  // an exact list of what the program itself wrote.
  std::filesystem::remove(scratch / "stdout.txt");
  std::filesystem::remove(scratch / "stderr.txt");
  return outcome;
}

// An 8-bit RGB PNG with pixel (x, y) = colour(x, y) as 0xRRGGBB.
template <typename ColourOf>
void WritePicture(const std::string& path, int width, int height, ColourOf colour) {
  // Width, height and rows are set here; the other fields keep the defaults of PngShape, which
  // have to describe the three bytes per pixel written below.
  PngShape shape;
  shape.width = width;
  shape.height = height;
  // Pixels go in row by row from the top, left to right, with nothing between rows: 320 x 200
  // gives 192000 bytes.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The colour is split with red first: 0x123456 is stored as 0x12, 0x34, 0x56. SurfaceBits
      // and PngBits use the same order, so their results can be compared with each other.
      const std::uint32_t c = colour(x, y);
      shape.rows.insert(shape.rows.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                           static_cast<std::uint8_t>(c)});
    }
  WriteBytes(path, EncodePng(shape));
}

// Enough variety that New, Append and Process all have work to do.
std::uint32_t Busy(int x, int y) {
  // Each channel is masked to a byte before it is shifted, so large coordinates wrap round instead
  // of spilling into the next channel. At (10, 20) red is 130, green 200 and blue 30, which gives
  // 0x82C81E.
  return static_cast<std::uint32_t>(((x * 7 + y * 3) & 0xFF) << 16 | ((x * y) & 0xFF) << 8 | ((x ^ y) & 0xFF));
}
// Division binds tighter than the mask, so the sum is divided by 5 first and then wrapped to a
// byte; the factor 0x010101 copies that byte into the three channels. At (10, 20) this is 500 / 5
// = 100, or 0x646464.
std::uint32_t Rings(int x, int y) { return static_cast<std::uint32_t>(((x * x + y * y) / 5 & 0xFF) * 0x010101); }

// Fat pixel 0 black, the rest of the left half white, the right half black.
std::uint32_t StripeAndHalves(int x, int) { return x >= 2 && x < 160 ? 0xFFFFFF : 0x000000; }

// Flattens a view to three bytes a pixel in the layout PngBits gives for a file, so a view in
// memory and a saved PNG can be compared as plain vectors. The size is not part of the result,
// just its byte count.
Bytes SurfaceBits(const Surface& surface) {
  Bytes bytes;
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x) {
      const Colour c = surface.ReadPixel(x, y);
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c)});
    }
  return bytes;
}

// Decodes the file and compares pixels rather than file bytes, so a test does not depend on how
// the PNG was compressed. The top byte of a decoded pixel is dropped, as SurfaceBits drops it.
Bytes PngBits(const std::string& path) {
  const Bytes file = ReadBytes(path);
  const Picture picture = ReadPng(file.data(), file.size());
  Bytes bytes;
  for (std::uint32_t c : picture.pixels)
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
  return bytes;
}

// Runs one long list of steps twice, once as program arguments and once as calls on a Conversion,
// and compares what both produced. The two lists must stay in the same order, because a step works
// on the state the steps before it left.
TEST(BatchTest, WritesWhatTheSameCommandsWriteDirectly) {
  ScratchFolder dir;
  WritePicture(dir / "big.png", 640, 400, Busy);
  WritePicture(dir / "small.png", 100, 60, Rings);

  // Settings, pictures and screens change between the steps on purpose: --append follows a second
  // --open, and screen 1 is processed after another scroll. A program that gathered its options
  // first and applied them afterwards would give other bytes.
  const Outcome batch = RunBatch(dir, {"--open",
                                       dir / "big.png",
                                       "--scroll",
                                       "-10,-20",
                                       "--dither",
                                       "none",
                                       "--threshold",
                                       "4",
                                       "--new",
                                       "--add-cell",
                                       "100,50",
                                       "--slot",
                                       "40",
                                       "--open",
                                       dir / "small.png",
                                       "--append",
                                       "--additive",
                                       "off",
                                       "--dither",
                                       "ordered",
                                       "--process",
                                       "--screen",
                                       "1",
                                       "--scroll",
                                       "-5,0",
                                       "--process",
                                       "--save-codebook",
                                       dir / "batch-chars.raw",
                                       "--save-screen",
                                       dir / "batch-screen1.raw",
                                       "--save-view",
                                       "result",
                                       dir / "result.png",
                                       "--save-view",
                                       "preview",
                                       dir / "preview.png",
                                       "--save-view",
                                       "source",
                                       dir / "source.png",
                                       "--save-view",
                                       "codebook",
                                       dir / "codebook.png",
                                       "--screen",
                                       "0",
                                       "--save-screen",
                                       dir / "batch-screen0.raw"});
  // Stops the test here when the run failed, since the files read below would be absent; the
  // program's own message is shown as the reason.
  ASSERT_EQ(batch.status, 0) << batch.err;
  // A run that succeeds is silent on both streams unless a step prints something or --verbose is
  // given.
  EXPECT_EQ(batch.out, "");
  EXPECT_EQ(batch.err, "");

  // The same commands given to a conversion of its own, as the window gives them.
  FrontEnd quiet;
  Conversion c(quiet, Guards::Quiet);
  c.OpenImage(dir / "big.png");
  c.ScrollTo(-10, -20);
  c.ChooseDitherKind(DitherKind::None);
  c.SetThresholdText("4");
  c.NewCodebook();
  c.AddCell(100, 50);
  c.SelectSlot(40);
  c.OpenImage(dir / "small.png");
  c.AppendToCodebook();
  c.ChooseAdditive(false);
  c.ChooseDitherKind(DitherKind::Ordered4);
  c.Process();
  c.ChooseScreen(1);
  c.ScrollTo(-5, 0);
  c.Process();
  c.SaveCodebook(dir / "direct-chars.raw");
  c.SaveScreen(dir / "direct-screen1.raw");
  const Workspace& ws = c.Work();
  // ws refers to the live workspace, so the views are copied to bytes while screen 1 is still
  // chosen. The batch run saves its four views at the same point, before its --screen 0.
  const Bytes result = SurfaceBits(ws.ResultView), preview = SurfaceBits(ws.PreviewView),
              source = SurfaceBits(ws.SourceView), codebook = SurfaceBits(ws.CodebookView);
  c.ChooseScreen(0);
  c.SaveScreen(dir / "direct-screen0.raw");

  EXPECT_EQ(ReadBytes(dir / "batch-chars.raw"), ReadBytes(dir / "direct-chars.raw"));
  EXPECT_EQ(ReadBytes(dir / "batch-screen1.raw"), ReadBytes(dir / "direct-screen1.raw"));
  EXPECT_EQ(ReadBytes(dir / "batch-screen0.raw"), ReadBytes(dir / "direct-screen0.raw"));
  // Keeps the comparisons above from being hollow: the two screens were processed at different
  // scroll offsets, so equal files would mean that --screen had not picked another screen.
  EXPECT_NE(ReadBytes(dir / "batch-screen0.raw"), ReadBytes(dir / "batch-screen1.raw"));
  EXPECT_EQ(PngBits(dir / "result.png"), result);
  EXPECT_EQ(PngBits(dir / "preview.png"), preview);
  EXPECT_EQ(PngBits(dir / "source.png"), source);
  EXPECT_EQ(PngBits(dir / "codebook.png"), codebook);
}

// The picture options are given before --open, so they must hold for a picture opened later. Frame
// and dither are then changed with the picture open, and the preview has to follow without another
// --open.
TEST(BatchTest, PictureOptionsAsTheConversionTakesThem) {
  ScratchFolder dir;
  WritePicture(dir / "big.png", 700, 300, Busy);
  const Outcome batch = RunBatch(dir, {"--frame",
                                       "fill",
                                       "--brightness",
                                       "20",
                                       "--contrast",
                                       "-10",
                                       "--gamma",
                                       "1.5",
                                       "--auto-levels",
                                       "--dither",
                                       "atkinson",
                                       "--dither-strength",
                                       "70",
                                       "--open",
                                       dir / "big.png",
                                       "--scroll",
                                       "-30,0",
                                       "--save-view",
                                       "preview",
                                       dir / "fill.png",
                                       "--frame",
                                       "fit",
                                       "--dither",
                                       "floyd-steinberg",
                                       "--save-view",
                                       "preview",
                                       dir / "fit.png",
                                       "--save-view",
                                       "source",
                                       dir / "source.png"});
  ASSERT_EQ(batch.status, 0) << batch.err;

  FrontEnd quiet;
  Conversion c(quiet, Guards::Quiet);
  c.ChooseFrame(FrameMode::Fill);
  // The batch run gives these as four separate steps, the conversion takes them in one call. The
  // values stand in the order of the steps: brightness 20, contrast -10, gamma 1.5, auto levels
  // on.
  c.SetTone({20, -10, 1.5, true});
  c.ChooseDitherKind(DitherKind::Atkinson);
  c.SetDitherStrength(70);
  c.OpenImage(dir / "big.png");
  c.ScrollTo(-30, 0);
  // Compared before the frame changes below, since Work() shows the current state and fill.png was
  // saved while the frame was still fill.
  EXPECT_EQ(PngBits(dir / "fill.png"), SurfaceBits(c.Work().PreviewView));
  c.ChooseFrame(FrameMode::Fit);
  c.ChooseDitherKind(DitherKind::FloydSteinberg);
  EXPECT_EQ(PngBits(dir / "fit.png"), SurfaceBits(c.Work().PreviewView));
  // source.png was the last file saved, after the change to fit, so it is compared with the
  // conversion's final state.
  EXPECT_EQ(PngBits(dir / "source.png"), SurfaceBits(c.Work().SourceView));
  // Without this the test would also pass if the later --frame and --dither had no effect on
  // either side.
  EXPECT_NE(PngBits(dir / "fit.png"), PngBits(dir / "fill.png"));
}

// A cell is 8 x 8 view pixels, held as 8 rows of 4 fat pixels with levels 0..3. S and A differ by
// 3 in one fat pixel of each row, so the SAD between them is 8 x 3 = 24. That is within a
// threshold of 30 but beyond 8, which decides whether New stores A.
TEST(BatchTest, StatsOfHandWorkedScreens) {
  ScratchFolder dir;
  WritePicture(dir / "halves.png", 320, 200, StripeAndHalves);
  // Column 0 holds cells of rows 0,3,3,3 (S), columns 1..19 all 3 (A), 20..39 all 0.
  // Threshold 30: A is 24 from S, so only S is stored; A cells map to S (SAD 24 each,
  // 475 of them), black cells to the empty slot 1.
  // Threshold 8: S and A are stored; black cells map to the first empty slot, 2.
  // Then S placed into the A cell at column 1: 24 from it.
  const Outcome run =
      RunBatch(dir, {"--open",    dir / "halves.png", "--dither", "none", "--threshold",  "30",  "--new",
                     "--process", "--stats",          "--screen", "1",    "--threshold",  "8",   "--new",
                     "--process", "--stats",          "--slot",   "0",    "--place-slot", "8,0", "--stats"});
  ASSERT_EQ(run.status, 0) << run.err;
  // First report: 19 columns x 25 rows = 475 cells at 24 make 11400, and the 25 S cells and 500
  // black ones match, 525 in all. Slots used counts the empty slot that black cells name, so it is
  // one more than the slots not empty. In the last report a single cell is wrong: 24 / 1000 =
  // 0.024, with 999 exact.
  EXPECT_EQ(run.out,
            "screen 0\n"
            "slots used: 2\n"
            "slots not empty: 1\n"
            "SAD: 11400 (mean 11.400 per cell)\n"
            "cells matched exactly: 525 of 1000\n"
            "screen 1\n"
            "slots used: 3\n"
            "slots not empty: 2\n"
            "SAD: 0 (mean 0.000 per cell)\n"
            "cells matched exactly: 1000 of 1000\n"
            "screen 1\n"
            "slots used: 3\n"
            "slots not empty: 2\n"
            "SAD: 24 (mean 0.024 per cell)\n"
            "cells matched exactly: 999 of 1000\n");
}

// --undo and --redo walk the same hand-worked screens back and forth: the slot placed into
// column 1 goes back (SAD 0 again), New at threshold 8 goes back to the codebook of S alone
// (its A cells at 24 each again), and both come back on --redo.
TEST(BatchTest, UndoAndRedoStepsAndTheirErrors) {
  ScratchFolder dir;
  WritePicture(dir / "halves.png", 320, 200, StripeAndHalves);
  // The steps to walk back are New, Process, New, Process and the placed slot. The first --undo
  // takes back the placing, the next two the second Process and the second New. --slot takes no
  // undo step of its own, or the third --undo would still leave S and A in the codebook.
  const Outcome run = RunBatch(dir, {"--open",       dir / "halves.png",
                                     "--dither",     "none",
                                     "--threshold",  "30",
                                     "--new",        "--process",
                                     "--threshold",  "8",
                                     "--new",        "--process",
                                     "--slot",       "0",
                                     "--place-slot", "8,0",
                                     "--undo",       "--stats",
                                     "--undo",       "--undo",
                                     "--stats",      "--redo",
                                     "--redo",       "--stats",
                                     "--redo",       "--stats"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Builds the text --stats prints for screen 0, the one screen used here, so that the four
  // expected reports below differ just in their numbers.
  const auto stats = [](const char* used, const char* notEmpty, const char* sad, const char* exact) {
    return std::string("screen 0\nslots used: ") + used + "\nslots not empty: " + notEmpty + "\nSAD: " + sad +
           "\ncells matched exactly: " + exact + " of 1000\n";
  };
  EXPECT_EQ(run.out, stats("3", "2", "0 (mean 0.000 per cell)", "1000") +
                         stats("2", "1", "11400 (mean 11.400 per cell)", "525") +
                         stats("3", "2", "0 (mean 0.000 per cell)", "1000") +
                         stats("3", "2", "24 (mean 0.024 per cell)", "999"));
  // An empty history is a step error with status 1, not a usage error with status 2, because it
  // shows up when the step runs and not when the arguments are read.
  const Outcome none = RunBatch(dir, {"--undo"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "vorn-batch: --undo: nothing to undo\n");
  // --new has made a step that could be undone, but nothing has been undone yet, so there is
  // nothing to go forward to.
  const Outcome ahead = RunBatch(dir, {"--open", dir / "halves.png", "--new", "--redo", "--stats"});
  EXPECT_EQ(ahead.status, 1);
  EXPECT_EQ(ahead.err, "vorn-batch: --redo: nothing to redo\n");
  EXPECT_EQ(ahead.out, "");  // no later step ran
}

// The report's means are rounded to the nearest thousandth: seven screens matched exactly
// but for one A cell of screen 0 given the empty slot 255 (black, SAD 96): 96 / 7000 cells is
// 0.0137, "0.014" (cut short it would read 0.013).
TEST(BatchTest, ReportMeansAreRoundedToTheNearestThousandth) {
  ScratchFolder dir;
  WritePicture(dir / "halves.png", 320, 200, StripeAndHalves);
  // --new comes once and before the loop, so the seven screens are processed with the same
  // codebook.
  Args args = {"--open", dir / "halves.png", "--dither", "none", "--threshold", "30", "--new"};
  // Seven processed screens give the overall mean its divisor of 7000 cells, which puts 96 / 7000
  // = 0.0137 where rounding and cutting short give different digits.
  for (int screen = 0; screen < 7; ++screen) args.insert(args.end(), {"--screen", std::to_string(screen), "--process"});
  // Two slots are enough for S and A, so --optimise 2 brings all seven screens to a SAD of 0. Slot
  // 255 is black, and placing it into the cell at (8, 0), where level 3 stands in 32 fat pixels,
  // costs 32 x 3 = 96.
  args.insert(args.end(), {"--optimise", "2", "--screen", "0", "--slot", "255", "--place-slot", "8,0", "--report",
                           dir / "report.json"});
  const Outcome run = RunBatch(dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = ReadText(dir / "report.json");
  // Four slots are used on screen 0: S, A, the empty slot named by the black cells, and slot 255.
  // The screen's own mean is 96 / 1000 = 0.096.
  EXPECT_NE(report.find("{\"screen\": 0, \"slots_used\": 4, \"sad\": 96, \"mean_sad\": 0.096, "), std::string::npos)
      << report;
  // slots_filled counts slots that are not empty, so the black slots in use do not appear in it
  // and it stays at 2.
  EXPECT_NE(report.find("\"overall\": {\"screens\": 7, \"slots_filled\": 2, \"sad\": 96, \"mean_sad\": 0.014, "),
            std::string::npos)
      << report;
}

// The halves picture without dither: 25 cells S (column 0), 475 all 3 (A), 500 black. With
// black free, one slot is best spent on A: S costs 24 from it (600 in all); two slots match all,
// also after Clear codebook, which keeps the training records.
// Grey 128 everywhere, without dither: the preview is level 2 throughout and New stores that
// one cell. Matched by SAD every cell takes it, and a viewer sees level 2 (L* 45.63) where the
// picture is halfway between levels 1 and 2 in light (L* 38.53): a seen error of 7.10. Matched
// as seen, some cells take the black slots instead, which looks closer; fitted as seen, half of
// level 1 and half of level 2 give exactly the picture's light: 0.00 from afar. Best Picture
// does both in one step, which Undo takes back whole.
TEST(BatchTest, MatchingAndFittingAsSeen) {
  ScratchFolder dir;
  WritePicture(dir / "grey.png", 320, 200, [](int, int) { return 0x808080u; });
  const auto seenOf = [&](const std::string& name) {
    const std::string report = ReadText(dir / name);
    const std::size_t at = report.find("\"overall\"");
    const std::size_t seen = report.find("\"seen_error\": ", at);
    return seen == std::string::npos ? -1.0 : std::stod(report.substr(seen + 14));
  };
  const Args start = {"--open", dir / "grey.png", "--dither", "none", "--new"};
  Args args = start;
  args.insert(args.end(), {"--process", "--report", dir / "sad.json", "--match", "seen", "--process", "--report",
                           dir / "matched.json", "--optimise", "256", "--report", dir / "fitted.json"});
  Outcome run = RunBatch(dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadText(dir / "sad.json").find("\"exact_cells\": 1000, \"seen_error\": 7.10, \"seen_error_close\": 7.10, "
                                            "\"screens_worse_after_optimise\": null}"),
            std::string::npos)
      << ReadText(dir / "sad.json");
  EXPECT_GT(seenOf("matched.json"), 0.5);
  EXPECT_LT(seenOf("matched.json"), 7.10);
  EXPECT_EQ(seenOf("fitted.json"), 0.0);

  args = start;
  args.insert(args.end(), {"--best", "--report", dir / "best.json", "--undo", "--redo", "--report",
                           dir / "again.json", "--undo", "--stats"});
  run = RunBatch(dir, args);
  EXPECT_EQ(seenOf("best.json"), 0.0);
  EXPECT_EQ(ReadText(dir / "again.json"), ReadText(dir / "best.json"));
  // Undone, Best Picture leaves the screen as never processed.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--stats: no screen has been processed yet"), std::string::npos) << run.err;
}

TEST(BatchTest, OptimiseFitsTheProcessedScreensAndReports) {
  ScratchFolder dir;
  WritePicture(dir / "halves.png", 320, 200, StripeAndHalves);
  const Args start = {"--open", dir / "halves.png", "--dither", "none", "--threshold", "30", "--new", "--process"};
  Args args = start;
  args.insert(args.end(), {"--optimise", "1", "--stats", "--report", dir / "one.json", "--save-view", "error",
                           dir / "error.png", "--save-view", "seen-error", dir / "seen.png", "--clear", "--optimise", "2", "--stats"});
  const Outcome run = RunBatch(dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "screen 0\nslots used: 2\nslots not empty: 1\nSAD: 600 (mean 0.600 per cell)\n"
            "cells matched exactly: 975 of 1000\n"
            "screen 0\nslots used: 3\nslots not empty: 2\nSAD: 0 (mean 0.000 per cell)\n"
            "cells matched exactly: 1000 of 1000\n");
  std::string worst;
  for (int row = 0; row < 16; ++row)
    worst += std::string(row ? ", " : "") + "{\"column\": 0, \"row\": " + std::to_string(row) + ", \"sad\": 24}";
  // Before Optimise, New at threshold 30 had stored S alone (A is 24 from it), so every A cell
  // took S: 475 x 24 = 11400; after it, 600, so no screen ended worse.
  // The seen errors, from a separate model of the measure: the result is level 3 on fat
  // columns 0..79 and black after; the picture's fat column 0 is black (its view columns 0
  // and 1), so only that column is seen wrong: 0.193 at a normal distance, 0.259 close up.
  EXPECT_EQ(ReadText(dir / "one.json"),
            "{\n  \"version\": 1,\n  \"screens\": [\n    {\"screen\": 0, \"slots_used\": 2, \"sad\": 600, "
            "\"mean_sad\": 0.600, \"exact_cells\": 975, \"worst_cells\": [" +
                worst +
                "], \"seen_error\": 0.19, \"seen_error_close\": 0.26, \"sad_before_optimise\": 11400}\n  ],\n"
                "  \"overall\": {\"screens\": 1, \"slots_filled\": 1, \"sad\": 600, \"mean_sad\": 0.600, "
                "\"exact_cells\": 975, \"seen_error\": 0.19, \"seen_error_close\": 0.26, "
                "\"screens_worse_after_optimise\": 0}\n}\n");
  // The error view: the result over a legend; S cells (SAD 24) tinted, matched cells plain grey.
  const Bytes file = ReadBytes(dir / "error.png");
  const Picture error = ReadPng(file.data(), file.size());
  ASSERT_EQ(error.width, 320);
  ASSERT_EQ(error.height, 224);
  EXPECT_EQ(error.pixels[8 * 320 + 100] & 0xFFFFFF, 0x959595u);  // an A cell: level 3, exact
  EXPECT_EQ(error.pixels[8 * 320 + 300] & 0xFFFFFF, 0x000000u);  // a black cell, exact
  EXPECT_NE(error.pixels[8 * 320 + 2] & 0xFFFFFF, 0x959595u);    // column 0 maps to A, tinted
  EXPECT_EQ(error.pixels[8 * 320 + 2] & 0xFFFFFF,
            0xC98A4Au);  // half 0x959595 and half orange 0xFF8000: 0x4A4A4A + 0x7F4000
  // As seen: only near the picture's black fat column 0 does the result look wrong; far from
  // it (beyond the blur's reach of 8 view pixels) the two are the same and show plain.
  const Bytes seenFile = ReadBytes(dir / "seen.png");
  const Picture seen = ReadPng(seenFile.data(), seenFile.size());
  ASSERT_EQ(seen.width, 320);
  ASSERT_EQ(seen.height, 224);
  EXPECT_NE(seen.pixels[100 * 320 + 0] & 0xFFFFFF, 0x959595u);
  EXPECT_EQ(seen.pixels[100 * 320 + 100] & 0xFFFFFF, 0x959595u);
  EXPECT_EQ(seen.pixels[100 * 320 + 300] & 0xFFFFFF, 0x000000u);

  // Slot 0 holds S and is locked: one slot leaves nothing to change (the codebook is kept,
  // 475 x 24); two add A beside it.
  args = start;
  args.insert(args.end(), {"--lock", "0", "--optimise", "1", "--stats", "--optimise", "2", "--save-codebook",
                           dir / "locked.raw", "--stats"});
  const Outcome locked = RunBatch(dir, args);
  ASSERT_EQ(locked.status, 0) << locked.err;
  EXPECT_NE(locked.out.find("slots not empty: 1\nSAD: 11400 (mean 11.400 per cell)"), std::string::npos) << locked.out;
  EXPECT_NE(locked.out.find("slots not empty: 2\nSAD: 0 (mean"), std::string::npos) << locked.out;
  const Bytes chars = ReadBytes(dir / "locked.raw");
  ASSERT_EQ(chars.size(), 2048u);
  // S: each row levels 0,3,3,3 packed as 0x3F.
  for (int r = 0; r < 8; ++r) EXPECT_EQ(chars[r], 0x3F) << r;

  // Two screens, the second processed twice (its record replaced): both fitted, both reported.
  args = start;
  args.insert(args.end(), {"--screen", "1", "--process", "--dither", "ordered", "--process", "--optimise", "256",
                           "--report", dir / "two.json"});
  const Outcome two = RunBatch(dir, args);
  ASSERT_EQ(two.status, 0) << two.err;
  const std::string report = ReadText(dir / "two.json");
  EXPECT_NE(report.find("{\"screen\": 0, "), std::string::npos);
  EXPECT_NE(report.find("{\"screen\": 1, "), std::string::npos);
  EXPECT_NE(report.find("\"overall\": {\"screens\": 2, "), std::string::npos) << report;
  // Few distinct cells in all: 256 slots match every cell of both screens as mapped again.
  EXPECT_NE(report.find("\"sad\": 0, \"mean_sad\": 0.000, \"exact_cells\": 2000, "), std::string::npos) << report;
}

// Two screens sharing a budget of one slot, black free, without dither. Screen 0 is level 1
// (grey 96) on its left quarter, 250 cells, and black elsewhere; screen 1 is level 2 (grey 160)
// throughout. New on screen 0 stores the level-1 cell, and screen 1, processed with that
// codebook, maps every cell to it: 32 a cell, 32000, against 0 for screen 0. A slot with k
// pixels at level 1 and the rest at 2 costs screen 1 k a cell and screen 0's level-1 cells
// 32 - k (black would cost them 32): 1000k + 250(32 - k) in all, least for k = 0. So the slot
// goes to level 2: screen 0 ends worse by 8000, and screen 1 gains 32000.
// Undo and Redo carry the SADs before Optimise; a project file does not keep them, and a screen
// processed again has none.
TEST(BatchTest, ReportSaysWhichScreensOptimiseLeftWorse) {
  ScratchFolder dir;
  WritePicture(dir / "quarter.png", 320, 200, [](int x, int) { return x < 80 ? 0x606060u : 0x000000u; });
  WritePicture(dir / "grey.png", 320, 200, [](int, int) { return 0xA0A0A0u; });
  // Each screen's SAD and the overall one, then the fields about Optimise, in report order.
  const auto fieldsOf = [&](const std::string& name) {
    const std::string report = ReadText(dir / name);
    std::string fields;
    for (const char* key : {"\"slots_used\": ", "\"slots_filled\": "})
      for (std::size_t at = report.find(key); at != std::string::npos; at = report.find(key, at + 1)) {
        const std::size_t sad = report.find("\"sad\": ", at);
        fields += report.substr(sad, report.find(',', sad) - sad) + " ";
      }
    for (const char* key : {"\"sad_before_optimise\": ", "\"screens_worse_after_optimise\": "})
      for (std::size_t at = report.find(key); at != std::string::npos; at = report.find(key, at + 1))
        fields += report.substr(at, report.find_first_of(",}", at) - at) + " ";
    return fields;
  };
  const Args args = {"--open", dir / "quarter.png", "--dither", "none", "--new", "--process", "--screen", "1", "--open",
                     dir / "grey.png", "--process", "--report", dir / "greedy.json", "--optimise", "1", "--report",
                     dir / "fitted.json", "--undo", "--report", dir / "undone.json", "--redo", "--report",
                     dir / "redone.json", "--save-project", dir / "work.vorn", "--process", "--report",
                     dir / "again.json", "--open-project", dir / "work.vorn", "--report", dir / "opened.json"};
  const Outcome run = RunBatch(dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fieldsOf("greedy.json"),
            "\"sad\": 0 \"sad\": 32000 \"sad\": 32000 \"sad_before_optimise\": null \"sad_before_optimise\": null "
            "\"screens_worse_after_optimise\": null ");
  const std::string fitted =
      "\"sad\": 8000 \"sad\": 0 \"sad\": 8000 \"sad_before_optimise\": 0 \"sad_before_optimise\": 32000 "
      "\"screens_worse_after_optimise\": 1 ";
  EXPECT_EQ(fieldsOf("fitted.json"), fitted);
  EXPECT_EQ(fieldsOf("undone.json"), fieldsOf("greedy.json"));
  EXPECT_EQ(fieldsOf("redone.json"), fitted);
  // Screen 1 processed again with the fitted slot: exact, and nothing known before Optimise.
  EXPECT_EQ(fieldsOf("again.json"),
            "\"sad\": 8000 \"sad\": 0 \"sad\": 8000 \"sad_before_optimise\": 0 \"sad_before_optimise\": null "
            "\"screens_worse_after_optimise\": 1 ");
  EXPECT_EQ(fieldsOf("opened.json"),
            "\"sad\": 8000 \"sad\": 0 \"sad\": 8000 \"sad_before_optimise\": null \"sad_before_optimise\": null "
            "\"screens_worse_after_optimise\": null ");
}

// Eight screens of a noisy picture optimised to 64 slots: the codebook and every screen saved
// are the same bytes on one thread, on eight, and with VORN_THREADS misspelt (noted, all cores).
TEST(BatchTest, ThreadsChangeNoByteOfTheResult) {
  // Results must not depend on how the work is divided between threads. The run on one thread is
  // the reference, and the other two are compared with it byte by byte.
  ScratchFolder dir;
  WritePicture(dir / "noise.png", 640, 400, [](int x, int y) {
    const std::uint32_t grey = ((x * 7 + y * 13) ^ (x * y)) & 0xFF;
    return grey * 0x010101u;
  });
  // Saves name.raw for the codebook and name0.scr to name7.scr for the screens, so the three runs
  // can share one folder without overwriting each other.
  const auto run = [&](const std::string& name, Args threads) {
    Args args = {"--open", dir / "noise.png", "--new"};
    // The eight views tile the picture in two rows of four: s = 5 scrolls to -100,-200 and s = 7
    // to -300,-200. Both stay inside the 320 and 200 pixels by which the 640 x 400 picture exceeds
    // the view.
    for (int s = 0; s < 8; ++s)
      args.insert(args.end(), {"--screen", std::to_string(s), "--scroll",
                               std::to_string(-100 * (s % 4)) + "," + std::to_string(-200 * (s / 4)), "--process"});
    args.insert(args.end(), {"--optimise", "64", "--save-codebook", dir / (name + ".raw")});
    // The screens are saved after --optimise, so what is compared is their mapping to the fitted
    // codebook and not the one --process first gave them.
    for (int s = 0; s < 8; ++s)
      args.insert(args.end(),
                  {"--screen", std::to_string(s), "--save-screen", dir / (name + std::to_string(s) + ".scr")});
    // The thread option goes to the front, ahead of the steps that do the work. An empty list
    // leaves the arguments as they are.
    args.insert(args.begin(), threads.begin(), threads.end());
    return RunBatch(dir, args);
  };
  const Outcome one = run("one", {"--threads", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  const Outcome eight = run("eight", {"--threads", "8"});
  ASSERT_EQ(eight.status, 0) << eight.err;
  ::setenv("VORN_THREADS", "lots", 1);
  // No --threads is passed, so the environment variable decides. The child inherits it from this
  // process, and it is unset straight after so that later tests do not see it.
  const Outcome misspelt = run("misspelt", {});
  ::unsetenv("VORN_THREADS");
  ASSERT_EQ(misspelt.status, 0) << misspelt.err;
  // rfind with position 0 tests for a beginning. The rest of the message is left out of the
  // comparison because the number of cores differs between machines.
  EXPECT_EQ(misspelt.err.rfind("VORN_THREADS=lots: not a count of threads 1..64; using ", 0), 0u) << misspelt.err;
  const Bytes codebook = ReadBytes(dir / "one.raw");
  ASSERT_EQ(codebook.size(), 2048u);
  // Three runs that each wrote an empty codebook would also agree, so the reference must hold
  // something.
  EXPECT_NE(codebook, Bytes(2048, 0));
  EXPECT_EQ(ReadBytes(dir / "eight.raw"), codebook);
  EXPECT_EQ(ReadBytes(dir / "misspelt.raw"), codebook);
  for (int s = 0; s < 8; ++s) {
    const Bytes screen = ReadBytes(dir / ("one" + std::to_string(s) + ".scr"));
    // One byte for each of the 40 x 25 cells. Absent files would read as empty and compare equal,
    // so the size of the reference is checked first.
    ASSERT_EQ(screen.size(), 1000u) << s;
    EXPECT_EQ(ReadBytes(dir / ("eight" + std::to_string(s) + ".scr")), screen) << s;
    EXPECT_EQ(ReadBytes(dir / ("misspelt" + std::to_string(s) + ".scr")), screen) << s;
  }
}

TEST(BatchTest, ViewsAsTheWindowShowsThem) {
  ScratchFolder dir;
  WritePicture(dir / "halves.png", 320, 200, StripeAndHalves);
  // The first two views are saved before a picture is open, and the preview is saved again after
  // each change of setting, so one run shows how the views follow the state.
  const Outcome run = RunBatch(dir, {"--save-view",
                                     "preview",
                                     dir / "blank.png",
                                     "--save-view",
                                     "codebook",
                                     dir / "start.png",
                                     "--open",
                                     dir / "halves.png",
                                     "--save-view",
                                     "source",
                                     dir / "source.png",
                                     "--dither",
                                     "none",
                                     "--save-view",
                                     "preview",
                                     dir / "preview.png",
                                     "--grid",
                                     "on",
                                     "--save-view",
                                     "preview",
                                     dir / "grid.png",
                                     "--new",
                                     "--process",
                                     "--hover",
                                     "13,9",
                                     "--save-view",
                                     "result",
                                     dir / "hover.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Reads one pixel as 0xRRGGBB from a saved view. It decodes the file anew at each call, which is
  // slow but keeps the checks below independent of each other.
  const auto pixel = [&](const std::string& name, int x, int y) {
    const Bytes file = ReadBytes(dir / name);
    const Picture picture = ReadPng(file.data(), file.size());
    return picture.Row(y)[x] & 0xFFFFFFu;
  };
  EXPECT_EQ(pixel("blank.png", 5, 5), 0xFFFFFFu);  // never painted
  EXPECT_EQ(pixel("start.png", 0, 0), 0xFFFFFFu);  // the box around slot 0
  // One pixel inside the box the empty slot shows, which is black.
  EXPECT_EQ(pixel("start.png", 1, 1), 0x000000u);
  EXPECT_EQ(pixel("source.png", 2, 0), 0xFFFFFFu);
  // Fat pixel 0 covers the view pixels x = 0 and 1 down to the last row, so this one is black
  // while x = 2 above is white.
  EXPECT_EQ(pixel("source.png", 1, 199), 0x000000u);
  EXPECT_EQ(pixel("preview.png", 2, 0), 0x959595u);  // level 3
  EXPECT_EQ(pixel("preview.png", 160, 0), 0x000000u);
  // The grid inverts the palette on cell borders: level 3 shows as black, black as level 3.
  EXPECT_EQ(pixel("grid.png", 2, 0), 0x000000u);
  // x = 160 and y = 0 are multiples of 8, so this pixel lies on a cell border in the black half
  // and is shown inverted.
  EXPECT_EQ(pixel("grid.png", 160, 0), 0x959595u);
  // (9, 1) is one pixel inside its cell in both directions, so it keeps the plain colour of level
  // 3 even with the grid on.
  EXPECT_EQ(pixel("grid.png", 9, 1), 0x959595u);
  // Pointing at (13, 9) boxes the cell from (8, 8); inside it the all-3 slot shows.
  EXPECT_EQ(pixel("hover.png", 8, 8), 0xFFFFFFu);
  EXPECT_EQ(pixel("hover.png", 15, 15), 0xFFFFFFu);
  EXPECT_EQ(pixel("hover.png", 9, 9), 0x959595u);
  // The pixel diagonally outside the box belongs to another cell and must not be touched by the
  // highlight.
  EXPECT_EQ(pixel("hover.png", 7, 7), 0x959595u);
}

// "-" saves to standard output: the same bytes a file gets, in step order, after printed text.
TEST(BatchTest, SavesToDashGoToStandardOutput) {
  ScratchFolder dir;
  WritePicture(dir / "halves.png", 320, 200, StripeAndHalves);
  // The three saves are made to files first and then to "-" in the same order, with --stats
  // printed in between, so the files give the expected end of standard output.
  const Outcome run =
      RunBatch(dir, {"--open", dir / "halves.png", "--new", "--process", "--save-codebook", dir / "c.raw",
                     "--save-screen", dir / "s.raw", "--save-view", "result", dir / "r.png", "--stats",
                     "--save-codebook", "-", "--save-screen", "-", "--save-view", "result", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string files;
  for (const char* name : {"c.raw", "s.raw", "r.png"}) files += ReadText(dir / name);
  // Checks that the three files were really read: an absent one would shorten the expected text
  // and could hide a save that wrote nothing.
  ASSERT_EQ(files.size(), 2048u + 1000u + ReadBytes(dir / "r.png").size());
  ASSERT_GT(run.out.size(), files.size());
  // What stands before the saved bytes is the printed text. It has to begin with the report and
  // end with the report's last nine characters, so nothing else was written between text and
  // files.
  const std::string printed = run.out.substr(0, run.out.size() - files.size());
  EXPECT_EQ(printed.rfind("screen 0\n", 0), 0u) << printed;
  EXPECT_EQ(printed.substr(printed.size() - 9), " of 1000\n") << printed;
  EXPECT_EQ(run.out.substr(printed.size()), files);
  // The exact list of names shows that "-" was not taken as a file name and that no temporary file
  // stayed behind.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"c.raw", "halves.png", "r.png", "s.raw"}));
}

// The stack reserved at start keeps within a small stack limit: 24 KB (too little to reserve
// any), 40 KB (half of it) and 1 MB. Below about 20 KB the program's own start, before any of
// its code, fails now and then, with or without a reserve.
TEST(BatchTest, RunsUnderASmallStackLimit) {
#ifdef VORN_ASAN
  GTEST_SKIP() << "the address sanitizer's own start needs more stack than these limits leave";
#endif
  ScratchFolder dir;
  for (const char* limit : {"24", "40", "1024"}) {
    SCOPED_TRACE(limit);
    const std::string command = std::string("ulimit -s ") + limit + "; " + Quoted(VORN_BATCH) + " --version >" +
                                Quoted(dir / "stdout.txt");
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_EQ(ReadText(dir / "stdout.txt"), "vorn-batch 1.0.0\n");
  }
}

TEST(BatchTest, HelpVersionAndVerbose) {
  ScratchFolder dir;
  const Outcome version = RunBatch(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vorn-batch 1.0.0\n");
  const Outcome help = RunBatch(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--save-view VIEW FILE"), std::string::npos);
  const Outcome shortHelp = RunBatch(dir, {"-h"});
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);

  // --verbose stands after --clear, yet --clear is reported too: the option holds for the whole
  // run and not from its own place onward.
  const Outcome verbose = RunBatch(dir, {"--clear", "--verbose", "--slot", "3"});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out, "");
  const std::string clear = "vorn-batch: --clear (", slot = "vorn-batch: --slot 3 (";
  // The index of the first character of the second line. The times in the messages vary, so the
  // fixed text before and after them is compared separately.
  const auto split = verbose.err.find('\n') + 1;
  EXPECT_EQ(verbose.err.compare(0, clear.size(), clear), 0) << verbose.err;
  EXPECT_EQ(verbose.err.compare(split, slot.size(), slot), 0) << verbose.err;
  // The five characters that end the first line: a space, ms, the bracket and the line break. The
  // duration in front of them is not checked.
  EXPECT_EQ(verbose.err.substr(split - 5, 5), " ms)\n");
  EXPECT_EQ(verbose.err.substr(verbose.err.size() - 5), " ms)\n");
  EXPECT_EQ(verbose.err.find('\n', split), verbose.err.size() - 1);  // two lines, one a step
}

// The arguments are checked as a whole before the first step runs. A mistake in the middle must
// therefore stop a valid save that stands in front of it.
TEST(BatchTest, UsageErrorsRunNothing) {
  // The message is held without the program's name in front and the help hint behind, since the
  // loop adds both.
  struct Case {
    Args args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      // A step one or two edits away is proposed; three edits away, nothing is.
      {{"--proces"}, "unknown option '--proces' (did you mean --process?)"},
      {{"--optimize", "8"}, "unknown option '--optimize' (did you mean --optimise?)"},
      {{"--porcess"}, "unknown option '--porcess' (did you mean --process?)"},
      {{"--save-screan", "s.raw"}, "unknown option '--save-screan' (did you mean --save-screen?)"},
      {{"--lok", "3"}, "unknown option '--lok' (did you mean --lock?)"},
      {{"--prcs"}, "unknown option '--prcs'"},
      {{"-p"}, "unknown option '-p'"},
      {{"stray.png"}, "unexpected argument 'stray.png' (every step starts with --)"},
      {{"--open"}, "--open needs PICTURE"},
      {{"--open", "--new"}, "--open needs PICTURE"},
      {{"--save-view", "result"}, "--save-view needs VIEW FILE"},
      {{"--save-view", "middle", "x.png"},
       "--save-view middle x.png: 'middle' is not source, preview, result, codebook, error or seen-error"},
      {{"--optimise", "0"}, "--optimise 0: 0 is out of range 1..256"},
      {{"--match", "eye"}, "--match eye: 'eye' is not sad or seen"},
      {{"--optimise", "257"}, "--optimise 257: 257 is out of range 1..256"},
      {{"--threads", "0"}, "--threads 0: 0 is out of range 1..64"},
      {{"--frame-delay", "9"}, "--frame-delay 9: 9 is out of range 10..655350"},
      {{"--frame-delay", "655351"}, "--frame-delay 655351: 655351 is out of range 10..655350"},
      {{"--threads", "65"}, "--threads 65: 65 is out of range 1..64"},
      {{"--threads", "all"}, "--threads all: 'all' is not a whole number"},
      {{"--threads"}, "--threads needs N"},
      {{"--lock", "5-3"}, "--lock 5-3: '5-3' runs backwards"},
      {{"--lock", "1-256"}, "--lock 1-256: 256 is out of range 0..255"},
      {{"--lock", "a"}, "--lock a: 'a' is not a whole number"},
      {{"--screen", "64"}, "--screen 64: 64 is out of range 0..63"},
      {{"--slot", "-1"}, "--slot -1: -1 is out of range 0..255"},
      {{"--scroll", "1,0"}, "--scroll 1,0: 1 is out of range (0 or negative)"},
      {{"--scroll", "5"}, "--scroll 5: '5' is not two numbers joined by a comma"},
      {{"--add-cell", "10,200"}, "--add-cell 10,200: 200 is out of range 0..199"},
      {{"--threshold", "eight"}, "--threshold eight: 'eight' is not a whole number"},
      {{"--threshold", "2147483648"}, "--threshold 2147483648: 2147483648 is out of range (a signed 32-bit number)"},
      {{"--dither", "floyd"}, "--dither floyd: 'floyd' is not none, ordered, ordered8, floyd-steinberg or atkinson"},
      {{"--dither-strength", "101"}, "--dither-strength 101: 101 is out of range 0..100"},
      {{"--frame", "stretch"}, "--frame stretch: 'stretch' is not actual, fit or fill"},
      {{"--brightness", "-101"}, "--brightness -101: -101 is out of range -100..100"},
      {{"--contrast", "1.5"}, "--contrast 1.5: '1.5' is not a whole number"},
      {{"--gamma", "0.1"}, "--gamma 0.1: 0.1 is out of range 0.2..5"},
      {{"--gamma", "nan"}, "--gamma nan: 'nan' is not a number"},
      {{"--gamma"}, "--gamma needs G"},
      {{"--additive", "yes"}, "--additive yes: 'yes' is neither off nor on"},
      {{"--grid", "1"}, "--grid 1: '1' is neither off nor on"},
      {{"--hover", "320,0"}, "--hover 320,0: 320 is out of range 0..319"},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    // Each case stands between two valid saves. Where a case lacks a value, as with a bare --open,
    // the next word is --save-codebook, which must be seen as a new step and not taken for the
    // value.
    Args args = {"--save-codebook", dir / "first.raw"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--save-codebook", dir / "last.raw"});
    SCOPED_TRACE(c.message);
    const Outcome run = RunBatch(dir, args);
    // Status 2 is for arguments that could not be understood; a step that fails while running
    // gives 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string("vorn-batch: ") + c.message + "\nTry 'vorn-batch --help'.\n");
    EXPECT_EQ(run.out, "");
    // Not even first.raw exists, which proves that no step ran before the mistake was found.
    EXPECT_TRUE(dir.Names().empty());
  }
  EXPECT_EQ(RunBatch(dir, {}).err, "vorn-batch: no steps given\nTry 'vorn-batch --help'.\n");
}

// Runs vorn-batch with standard output a pipe whose reader has already gone, and SIGPIPE
// ignored as some launchers leave it; returns the wait status and what it said on stderr.
std::pair<int, std::string> RunWithReaderGone(const ScratchFolder& scratch, const Args& args) {
  int ends[2];
  if (pipe(ends) != 0) return {-1, "no pipe"};
  // Closed before the fork, so neither process holds the reading end and the child's first write
  // to the pipe meets a reader that is gone.
  close(ends[0]);
  const std::string errPath = scratch / "stderr.txt";
  // The pointers refer to the strings in args, which outlive the exec. The list is built before
  // the fork and has to end with a null pointer, as execv demands.
  std::vector<char*> argv = {const_cast<char*>(VORN_BATCH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // An ignored signal stays ignored across execv, unlike a handler. The program therefore starts
    // with SIGPIPE off and has to restore the default itself to end the way the test expects.
    std::signal(SIGPIPE, SIG_IGN);
    dup2(ends[1], STDOUT_FILENO);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached when execv failed. _exit leaves the test's own buffers and exit handlers alone,
    // which the child holds as copies and would otherwise run a second time.
    _exit(127);
  }
  // The child has its own copy of the writing end; the parent's is not needed and would leak a
  // descriptor at each call.
  close(ends[1]);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string said = ReadText(errPath);
  std::filesystem::remove(errPath);
  // The raw wait status goes back, not an exit code, because the caller has to tell an end by
  // signal from an exit.
  return {status, said};
}

// Printed text and a save to "-" alike: the program ends as a pipe's writer does, by
// SIGPIPE (a shell shows status 141), saying nothing.
TEST(BatchTest, AReaderThatGoesAwayEndsTheRunQuietly) {
  ScratchFolder dir;
  WritePicture(dir / "halves.png", 320, 200, StripeAndHalves);
  // Three ways to reach standard output: the help text, the text a step prints, and the raw bytes
  // of a save.
  for (const Args& args : {Args{"--help"}, Args{"--open", dir / "halves.png", "--new", "--process", "--stats"},
                           Args{"--open", dir / "halves.png", "--new", "--save-codebook", "-"}}) {
    SCOPED_TRACE(args.back());
    const auto [status, said] = RunWithReaderGone(dir, args);
    // Shows the exit status and the message when the program ended by an exit instead, as it would
    // if it reported the failed write as an ordinary error.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << ": " << said;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(said, "");
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"halves.png"});
}

// Text that cannot be written (standard output on a full disc, or closed, or a file grown to
// the size limit: the help's 6 KB past `ulimit -f 1`, 1 KB) fails the run, with the reason
// where the failing write is the last one; the saves before it stand.
TEST(BatchTest, OutputThatCannotBeWrittenFailsTheRun) {
  ScratchFolder dir;
  WritePicture(dir / "halves.png", 320, 200, StripeAndHalves);
  const Args stats = {"--open", dir / "halves.png", "--new", "--process", "--stats", "--save-codebook", dir / "c.raw"};
  const struct {
    Args args;
    std::string output;  // the shell's redirection of standard output
    std::string said;
    const char* limit = "";  // the shell's commands before the run
  } cases[] = {
      {stats, ">/dev/full", "vorn-batch: Cannot write standard output: No space left on device\n"},
      {stats, ">&-", "vorn-batch: Cannot write standard output: Bad file descriptor\n"},
      {{"--version"}, ">/dev/full", "vorn-batch: Cannot write standard output: No space left on device\n"},
      {{"--help"}, ">" + Quoted(dir / "help.txt"), "vorn-batch: Cannot write standard output\n", "ulimit -f 1; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit + c.output + (" " + c.args.front()));
    std::string command = c.limit + Quoted(VORN_BATCH);
    for (const std::string& arg : c.args) command.append(" ").append(Quoted(arg));
    command.append(" ").append(c.output).append(" 2>").append(Quoted(dir / "stderr.txt"));
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(ReadText(dir / "stderr.txt"), c.said);
    std::filesystem::remove(dir / "stderr.txt");
  }
  EXPECT_EQ(ReadBytes(dir / "c.raw").size(), 2048u);
}

// The counterpart to the usage errors: these arguments are well formed, so the steps run until one
// fails. What was saved before it stays, and nothing after it runs.
TEST(BatchTest, StepErrorsStopTheRunAndKeepEarlierFiles) {
  ScratchFolder dir;
  WritePicture(dir / "view.png", 320, 200, Busy);
  WriteBytes(dir / "text.txt", {'H', 'e', 'l', 'l', 'o', '\n'});
  Bytes corrupt = ReadBytes(dir / "view.png");
  // Half of a valid PNG still begins like a PNG, so it is recognised as one and the failure comes
  // from reading the data, unlike text.txt, which is refused by its kind.
  corrupt.resize(corrupt.size() / 2);
  WriteBytes(dir / "cut.png", corrupt);
  WriteBytes(dir / "short.raw", Bytes(100, 0));
  const std::string pic = dir / "view.png";

  struct Case {
    Args args;
    std::string failing;  // the step as shown
    std::string reason;   // part of the message
  };
  const std::vector<Case> cases = {
      {{"--process"}, "--process", "no picture is open"},
      {{"--new"}, "--new", "no picture is open"},
      {{"--add-cell", "0,0"}, "--add-cell 0,0", "no picture is open"},
      {{"--open", pic, "--save-screen", dir / "s.raw"},
       "--save-screen " + dir / "s.raw",
       "no screen has been processed"},
      {{"--stats"}, "--stats", "no screen has been processed"},
      {{"--open", pic, "--optimise", "8"}, "--optimise 8", "no screen has been processed"},
      {{"--report", dir / "r.json"}, "--report " + dir / "r.json", "no screen has been processed"},
      {{"--open", pic, "--new", "--process", "--lock", "0-1", "--optimise", "1"},
       "--optimise 1",
       "1 slot cannot hold the 2 locked slots that are filled"},
      {{"--open", pic, "--save-view", "error", dir / "e.png"},
       "--save-view error " + dir / "e.png",
       "screen 0 has not been processed"},
      {{"--open", pic, "--save-view", "seen-error", dir / "e.png"},
       "--save-view seen-error " + dir / "e.png",
       "screen 0 has not been processed"},
      {{"--open", pic, "--hover", "0,0"}, "--hover 0,0", "no screen has been processed"},
      {{"--open", pic, "--place-slot", "0,0"}, "--place-slot 0,0", "no screen has been processed"},
      {{"--open", pic, "--scroll", "-1,0"},
       "--scroll -1,0",
       "outside the scroll range: horizontal 0..0, vertical 0..0"},
      {{"--open", dir / "missing.png"}, "--open " + dir / "missing.png", "No such file"},
      {{"--open", dir / "text.txt"}, "--open " + dir / "text.txt", "not a"},
      {{"--open", dir / "cut.png"}, "--open " + dir / "cut.png", "PNG error: "},
      {{"--load-codebook", dir / "short.raw"}, "--load-codebook " + dir / "short.raw", "2048"},
      {{"--save-codebook", dir / "no/such/folder/c.raw"},
       "--save-codebook " + dir / "no/such/folder/c.raw",
       "Cannot create a file in " + dir / "no/such/folder" + ": No such file"},
  };
  // Taken once the input files are written and before the first run, so it is the state each case
  // must return to, apart from first.raw.
  const std::vector<std::string> fixtures = dir.Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    Args args = {"--save-codebook", dir / "first.raw"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--save-codebook", dir / "last.raw"});
    const Outcome run = RunBatch(dir, args);
    EXPECT_EQ(run.status, 1);
    const std::string prefix = "vorn-batch: " + c.failing + ": ";
    // The message has to start with the failing step and its arguments, so that in a long run the
    // user sees which step stopped it.
    EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    // The search for the reason starts after the prefix, because the step as shown repeats file
    // names and numbers that could match by chance.
    EXPECT_NE(run.err.find(c.reason, prefix.size()), std::string::npos) << run.err;
    // The first line break is also the last character: one failure gives exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(ReadBytes(dir / "first.raw").size(), 2048u);
    std::vector<std::string> expected = fixtures;
    expected.push_back("first.raw");
    // The names are compared as a list, so the added first.raw has to be moved to its sorted
    // place.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Names(), expected);  // no last.raw, no temporary file left
    // Removed so that the next case starts without it; a file left from this case would make the
    // check for first.raw pass without a save.
    std::filesystem::remove(dir / "first.raw");
  }
}

// Saves are made beside the later steps, yet a save that fails stops the run as at its own
// step: named with that step, before anything a later step would print or save, and before a
// later step's own error.
TEST(BatchTest, AFailedSaveIsNamedWithItsStepAndStopsTheRunThere) {
  ScratchFolder dir;
  WritePicture(dir / "view.png", 320, 200, Busy);
  const std::string missing = dir / "no/such/c.raw";
  const std::string line =
      "vorn-batch: --save-codebook " + missing + ": Cannot create a file in " + dir / "no/such" + ": No such file or directory\n";
  const std::vector<Args> laterSteps = {
      {"--stats"},
      {"--save-screen", "-"},
      {"--open", dir / "none.png"},
      {"--screen", "1", "--process", "--save-screen", dir / "s.raw", "--save-codebook", dir / "c.raw"},
      {},
  };
  for (const Args& later : laterSteps) {
    Args args = {"--open", dir / "view.png", "--new", "--process", "--save-codebook", missing};
    args.insert(args.end(), later.begin(), later.end());
    SCOPED_TRACE(args.back());
    const Outcome run = RunBatch(dir, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"view.png"});
  }
}

// The step shown names its file, so a message that starts with that file loses it; the
// conversion's own message, which the window's error box shows alone, keeps it.
TEST(BatchTest, AStepErrorNamesItsFileOnce) {
  ScratchFolder dir;
  // The two letters that open a BMP file and nothing more: enough to be read as a BMP, too little
  // for its header.
  WriteBytes(dir / "short.bmp", {'B', 'M'});
  WritePicture(dir / "view.png", 320, 200, Busy);
  Bytes cut = ReadBytes(dir / "view.png");
  cut.resize(cut.size() / 2);
  WriteBytes(dir / "cut.png", cut);

  EXPECT_EQ(RunBatch(dir, {"--open", dir / "short.bmp"}).err,
            "vorn-batch: --open " + dir / "short.bmp" + ": Stream read error\n");
  EXPECT_EQ(RunBatch(dir, {"--open", dir / "cut.png"}).err,
            "vorn-batch: --open " + dir / "cut.png" + ": PNG error: the file ends before the picture does\n");
  // A message naming the file in a sentence, or naming it after other words, stays whole.
  EXPECT_EQ(
      RunBatch(dir, {"--open", dir / "none.png"}).err,
      "vorn-batch: --open " + dir / "none.png" + ": Cannot read " + dir / "none.png" + ": No such file or directory\n");
  // Here the file name appears twice, because the sentence continues after it and would make no
  // sense without its subject.
  EXPECT_EQ(RunBatch(dir, {"--load-codebook", dir / "short.bmp"}).err,
            "vorn-batch: --load-codebook " + dir / "short.bmp" + ": " + dir / "short.bmp" +
                " is not a codebook file: it is 2 bytes long, a codebook file is 2048\n");

  FrontEnd quiet;
  Conversion c(quiet, Guards::Quiet);
  // Called directly there is no step in front of the message, so the conversion has to name the
  // file itself.
  EXPECT_EQ(FailureOf([&] { c.OpenImage(dir / "short.bmp"); }), dir / "short.bmp" + ": Stream read error");
}

// Projects, screen files and exports: what vorn-batch writes is what the conversion writes,
// a project it saves opens again to the same bytes, and it says what it wrote.
TEST(BatchTest, ProjectsScreensAndExports) {
  ScratchFolder dir;
  WritePicture(dir / "big.png", 400, 300, Busy);
  // Screens 0 and 3 are processed with a gap between them, so the project and the export have to
  // carry screen numbers and not just a count.
  const Outcome first = RunBatch(
      dir, {"--open", dir / "big.png", "--scroll", "-8,-16", "--new", "--process", "--screen", "3", "--grid", "on",
            "--process", "--save-project", dir / "batch.vorn", "--export", "png", dir / "out.png", "--verbose"});
  ASSERT_EQ(first.status, 0) << first.err;
  // One export writes three files: the one named, then one for each processed screen, whose number
  // is put before the extension: out.png, out-screen0.png, out-screen3.png. The order of the lines
  // is checked too.
  EXPECT_NE(first.err.find("vorn-batch: --export png " + dir / "out.png" + ": wrote " + dir / "out.png\n" +
                           "vorn-batch: --export png " + dir / "out.png" + ": wrote " + dir / "out-screen0.png\n" +
                           "vorn-batch: --export png " + dir / "out.png" + ": wrote " + dir / "out-screen3.png\n"),
            std::string::npos)
      << first.err;

  FrontEnd quiet;
  Conversion c(quiet, Guards::Quiet);
  c.OpenImage(dir / "big.png");
  c.ScrollTo(-8, -16);
  c.NewCodebook();
  c.Process();
  c.ChooseScreen(3);
  c.ChooseGrid(true);
  c.Process();
  c.SaveProject(dir / "direct.vorn");
  c.Export(ExportFormat::C, dir / "direct.h");
  // Equal bytes also mean that the file holds nothing that changes from run to run.
  EXPECT_EQ(ReadBytes(dir / "batch.vorn"), ReadBytes(dir / "direct.vorn"));

  // Opening and saving again must give back the same bytes, so whatever the project stores
  // survives the round trip. direct.h, written above by the conversion, is replaced here.
  const Outcome again = RunBatch(dir, {"--open-project", dir / "batch.vorn", "--save-project", dir / "again.vorn",
                                       "--export", "c", dir / "direct.h", "--save-screen", dir / "s3.raw"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(ReadBytes(dir / "again.vorn"), ReadBytes(dir / "batch.vorn"));
  // The first 20 characters suffice to show that the names inside the C file are made from the
  // file's own name, here direct.
  EXPECT_EQ(ReadText(dir / "direct.h").substr(0, 20), "/* direct_charset 20");

  // A screen file naming empty slots opens with a warning; one of the wrong size stops the run.
  WriteBytes(dir / "short.raw", Bytes(10, 0));
  // No codebook was loaded, so the 1000 cells of the first screen name empty slots. That is a
  // warning and the run goes on to the export; the 10 byte file is an error and ends it.
  const Outcome screens = RunBatch(
      dir, {"--load-screen", dir / "s3.raw", "--export", "bin", dir / "s.bin", "--load-screen", dir / "short.raw"});
  EXPECT_EQ(screens.status, 1);
  EXPECT_EQ(screens.err, "vorn-batch: --load-screen " + dir / "s3.raw" +
                             ": 1000 cells name empty slots of the codebook, which show black\n"
                             "vorn-batch: --load-screen " +
                             dir / "short.raw" + ": " + dir / "short.raw" +
                             " is not a screen file: it is 10 bytes long, a screen file is 1000\n");
  // The codebook followed by the one loaded screen. The file exists although the run failed, as
  // its step came before the failing one.
  EXPECT_EQ(ReadBytes(dir / "s.bin").size(), 2048u + 1000u);

  // An unknown format is found while the arguments are read, hence status 2 and the hint, not a
  // step error.
  const Outcome wrong = RunBatch(dir, {"--export", "jpeg", dir / "x.jpg"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "vorn-batch: --export jpeg " + dir / "x.jpg" +
                           ": 'jpeg' is not c, asm, bin, png or gif\nTry 'vorn-batch --help'.\n");
}

// vorn-batch with args in a child, under filter, standard output and error to files of scratch.
std::function<std::string()> ExecBatch(const ScratchFolder& scratch, const Args& args,
                                       const SystemCallFilter* filter = nullptr) {
  // The returned function replaces the process it is called in, so it has to be called in a child.
  // It holds scratch by reference and filter as a pointer, which must both still exist then, while
  // args is copied.
  return [&scratch, args, filter]() -> std::string {
    const int out = open((scratch / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((scratch / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The two streams are redirected before the filter is installed, so the filter covers the
    // program and not the preparation for it, apart from the exec itself.
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // 126 stands for a filter that could not be installed and 127 for an exec that failed, so a
    // caller can skip the test in the first case and fail it in the second.
    if (filter && !Install(*filter)) _exit(126);
    std::vector<char*> argv{const_cast<char*>(VORN_BATCH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(VORN_BATCH, argv.data());
    _exit(127);
  };
}

// The saves of a run wait for the disc once, when the run is done (or stopped by an error):
// no sync before the last file is in place, then one of the file system.
TEST(BatchTest, SavesWaitForTheDiscOnceWhenTheRunIsDone) {
  ScratchFolder dir;
  WritePicture(dir / "small.png", 100, 60, Rings);
  // The saves go to two folders, so syncing each folder in turn would show up as more than one
  // sync.
  std::filesystem::create_directory(dir / "out");
  const Args saving = {"--open", dir / "small.png", "--new", "--process", "--save-screen", dir / "out/screen.raw",
                       "--save-codebook", dir / "out/chars.raw", "--export", "png", dir / "out/level.png",
                       "--save-codebook", dir / "chars.raw"};
  // The second round adds a step that fails after the saves: files already placed have to reach
  // the disc even when the run ends with an error.
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a step fails at the end" : "every step succeeds");
    Args args = saving;
    if (failing) args.insert(args.end(), {"--open", dir / "missing.png"});
    const TracedRun run = TraceChild(
        [&] {
          // The leak checker cannot run in a traced program.
          const char* options = std::getenv("ASAN_OPTIONS");
          // The option is appended to those already set, so other settings stay in force; an unset
          // variable counts as an empty string.
          setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
          return ExecBatch(dir, args)();
        },
        0);
    // Some systems do not allow a process to be traced. The test is then skipped, since an empty
    // list of calls would prove nothing.
    if (!run.traced) GTEST_SKIP() << "no tracing of system calls here";
    EXPECT_EQ(run.exitStatus, failing ? 1 : 0) << ReadText(dir / "stderr.txt");
    // The calls that can give a finished file its final name. Whichever of them the program uses,
    // the last one marks the moment when the last save is in place.
    const std::vector<long> placing = {SYS_linkat, SYS_renameat, SYS_renameat2};
    const auto lastPlaced = std::find_first_of(run.calls.rbegin(), run.calls.rend(), placing.begin(), placing.end());
    ASSERT_NE(lastPlaced, run.calls.rend());
    // base() of a reverse iterator points one past the element found, so the range from begin to
    // end includes the last placing call and the range after it starts with the next one.
    const auto end = lastPlaced.base();
    for (const long sync : {SYS_fsync, SYS_fdatasync, SYS_syncfs})
      EXPECT_EQ(std::count(run.calls.begin(), end, sync), 0) << "system call " << sync << " before the last save";
    // One sync of the file system after the last save covers the files in both folders.
    EXPECT_EQ(std::count(end, run.calls.end(), SYS_syncfs), 1);
    EXPECT_EQ(ReadBytes(dir / "chars.raw"), ReadBytes(dir / "out/chars.raw"));
    EXPECT_EQ(ReadBytes(dir / "out/screen.raw").size(), 1000u);
  }
}

// A sync that fails when the run is done is reported, and the run fails.
TEST(BatchTest, ASyncThatFailsAtTheEndFailsTheRun) {
  ScratchFolder dir;
  WritePicture(dir / "small.png", 100, 60, Rings);
  SystemCallFilter filter;
  filter.failingFileSystemSync = true;
  const std::string said = InChild([&] {
    // ExecBatch replaces the process that calls it, so it runs in a child of its own, while this
    // process stays to collect the status and read what was said.
    const pid_t child = fork();
    if (child == 0) ExecBatch(dir, {"--open", dir / "small.png", "--new", "--save-codebook", dir / "chars.raw"}, &filter)();
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126) return std::string("skip: no system call filter");
    // Status and message travel together as one string, so a single comparison below checks both.
    return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " " + ReadText(dir / "stderr.txt");
  });
  SKIP_IF_SAID(said);
  EXPECT_EQ(said, "1 vorn-batch: Cannot sync the folder " + dir.path().string() + ": Input/output error\n");
  // The file was in place before the sync failed and stays there: the error says that it may not
  // have reached the disc, not that it was not written.
  EXPECT_EQ(ReadBytes(dir / "chars.raw").size(), 2048u);
}

}  // namespace

// The slot steps on a codebook and a screen read from files: slots 0..3 hold rows of 0x11,
// 0x22, 0x33 and 0x44; the screen names the slots given, then `rest` in every other cell.
struct SlotFiles {
  // All zero, so slots 4 to 255 are empty and a step that touches them by mistake shows up in the
  // comparison.
  Bytes codebook = Bytes(2048, 0);
  Bytes screen = Bytes(1000, 0);
  SlotFiles(std::initializer_list<std::uint8_t> first, std::uint8_t rest) {
    // Slot s takes the bytes 8s to 8s + 7: slot 2 fills 16 to 23 with 0x33. Four different values
    // make it visible which slot went where.
    for (int s = 0; s < 4; ++s) std::fill_n(codebook.begin() + 8 * s, 8, static_cast<std::uint8_t>(0x11 * (s + 1)));
    std::fill(screen.begin(), screen.end(), rest);
    // Comes after the fill, since the listed cells overwrite the beginning of a screen that
    // already holds rest everywhere.
    std::copy(first.begin(), first.end(), screen.begin());
  }
  // Slots 0..3 as their row bytes.
  static Bytes Rows(std::initializer_list<std::uint8_t> rows) {
    // Slots that are not listed stay empty: the list 0x22, 0x44 fills slots 0 and 1 and leaves
    // slots 2 and 3 at zero, as --compact does.
    Bytes codebook(2048, 0);
    int s = 0;
    for (std::uint8_t row : rows) std::fill_n(codebook.begin() + 8 * s++, 8, row);
    return codebook;
  }
  static Bytes Screen(std::initializer_list<std::uint8_t> first, std::uint8_t rest) {
    Bytes screen(1000, rest);
    std::copy(first.begin(), first.end(), screen.begin());
    return screen;
  }
};

// A step that moves slots has to renumber the cells that name them, so that the screen still shows
// the same characters. After --move-slot 0,3 the old slot 0 is slot 3 and slots 1 to 3 have moved
// down by one, so cells 0, 1, 2, 3 become 3, 0, 1, 2, and the remaining cells go from 0 to 3.
TEST(BatchTest, SlotStepsRenumberTheScreen) {
  const struct {
    Args step;
    SlotFiles before;
    Bytes codebook, screen;
  } cases[] = {
      {{"--swap-slots", "1,3"},
       {{0, 1, 2, 3, 0, 1, 2, 3}, 0},
       SlotFiles::Rows({0x11, 0x44, 0x33, 0x22}),
       SlotFiles::Screen({0, 3, 2, 1, 0, 3, 2, 1}, 0)},
      {{"--move-slot", "0,3"},
       {{0, 1, 2, 3, 0, 1, 2, 3}, 0},
       SlotFiles::Rows({0x22, 0x33, 0x44, 0x11}),
       SlotFiles::Screen({3, 0, 1, 2, 3, 0, 1, 2}, 3)},
      {{"--merge-slots", "0,2"},
       {{0, 1, 2, 3, 0, 1, 2, 3}, 0},
       SlotFiles::Rows({0x11, 0x22, 0x00, 0x44}),
       SlotFiles::Screen({0, 1, 0, 3, 0, 1, 0, 3}, 0)},
      // Slot 3 names 997 cells, slot 1 two, slots 0 and 2 none.
      {{"--compact"}, {{3, 3, 1, 3, 1}, 3}, SlotFiles::Rows({0x22, 0x44}), SlotFiles::Screen({1, 1, 0, 1, 0}, 1)},
      {{"--sort-slots"},
       {{3, 3, 1, 3, 1}, 3},
       SlotFiles::Rows({0x44, 0x22, 0x11, 0x33}),
       SlotFiles::Screen({0, 0, 1, 0, 1}, 0)},
  };
  ScratchFolder dir;
  for (const auto& c : cases) {
    // The input files are written anew for each case. Both outputs are overwritten too, and the
    // status is checked before they are read.
    WriteBytes(dir / "in.raw", c.before.codebook);
    WriteBytes(dir / "in-screen.raw", c.before.screen);
    Args args = {"--load-codebook", dir / "in.raw", "--load-screen", dir / "in-screen.raw"};
    args.insert(args.end(), c.step.begin(), c.step.end());
    args.insert(args.end(), {"--save-codebook", dir / "out.raw", "--save-screen", dir / "out-screen.raw"});
    const Outcome run = RunBatch(dir, args);
    ASSERT_EQ(run.status, 0) << c.step[0] << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir / "out.raw"), c.codebook) << c.step[0];
    EXPECT_EQ(ReadBytes(dir / "out-screen.raw"), c.screen) << c.step[0];
  }
}

TEST(BatchTest, SetCharacterTakesTheSlotsPackedBytes) {
  ScratchFolder dir;
  // Row 0: levels 3, 0, 1, 2 pack to 0xC6; row 7: all 3, 0xFF.
  const Outcome run = RunBatch(dir, {"--set-character", "2", "C6000000000000ff", "--save-codebook", dir / "cb.raw",
                                     "--save-view", "codebook", dir / "cb.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  Bytes expected(2048, 0);
  // Slot 2 starts at byte 2 x 8 = 16, so its row 0 is byte 16 and its row 7 is byte 23. The
  // argument mixes capital and small hex digits, and both are accepted.
  expected[16] = 0xC6;
  expected[23] = 0xFF;
  EXPECT_EQ(ReadBytes(dir / "cb.raw"), expected);
  // The codebook view shows slot 2 at x 16..23: level 3 is 0x959595, level 1 0x444444.
  const Bytes view = PngBits(dir / "cb.png");
  // The view is 256 pixels wide, 32 slots of 8, with three bytes a pixel: (16, 0) starts at byte
  // 48.
  const auto pixel = [&view](int x, int y) {
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * 256 + x);
    return static_cast<std::uint32_t>(view[at] << 16 | view[at + 1] << 8 | view[at + 2]);
  };
  // A fat pixel is two view pixels wide, so the levels 3, 0 and 1 of row 0 begin at x = 16, 18 and
  // 20.
  EXPECT_EQ(pixel(16, 0), 0x959595u);
  EXPECT_EQ(pixel(18, 0), 0x000000u);
  EXPECT_EQ(pixel(20, 0), 0x444444u);
  EXPECT_EQ(pixel(23, 7), 0x959595u);

  // One digit too few, one too many, and the right length with a letter that is no hex digit.
  for (const char* wrong : {"C600000000000FF", "C6000000000000FFF", "C6000000000000FG"}) {
    const Outcome refused = RunBatch(dir, {"--set-character", "2", wrong});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, std::string("vorn-batch: --set-character 2 ") + wrong + ": '" + wrong +
                               "' is not 16 hex digits\nTry 'vorn-batch --help'.\n");
  }
}

TEST(BatchTest, LocksGoWithTheirSlotsAndUnlockFreesThem) {
  ScratchFolder dir;
  const Outcome run =
      RunBatch(dir, {"--lock", "1-3", "--unlock", "2", "--swap-slots", "1,4", "--save-project", dir / "p.vorn"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The lock on slot 1 moved to slot 4 with the swap, slot 2 was freed, and slot 3 was not
  // involved. The list is in rising order.
  EXPECT_NE(ReadText(dir / "p.vorn").find("\"locked\": [3, 4]"), std::string::npos);
  const Outcome backwards = RunBatch(dir, {"--unlock", "5-2"});
  EXPECT_EQ(backwards.status, 2);
  EXPECT_EQ(backwards.err, "vorn-batch: --unlock 5-2: '5-2' runs backwards\nTry 'vorn-batch --help'.\n");
}

namespace {

// A third pattern, so that the three pictures of the next test differ. At (10, 20) it is 30 + 400
// / 7 = 30 + 57 = 87, which gives the grey 0x575757.
std::uint32_t Waves(int x, int y) { return static_cast<std::uint32_t>(((x * 3 + y * y / 7) & 0xFF) * 0x010101); }

}  // namespace

TEST(BatchTest, ProcessEachGivesTheBytesOfEachPictureProcessedInItsScreen) {
  ScratchFolder dir;
  WritePicture(dir / "f1.png", 400, 260, Busy);
  WritePicture(dir / "f2.png", 330, 210, Rings);
  WritePicture(dir / "f3.png", 500, 300, Waves);
  // Both kinds of run begin with this, so they share codebook, threshold and frame, and a
  // difference can come just from the way the pictures are processed.
  const Args start = {"--open", dir / "f1.png", "--threshold", "5", "--new", "--frame", "fit", "--screen", "1"};
  Args each = start;
  // Processing starts in the chosen screen, 1, and moves on by one for each picture, so f1, f2 and
  // f3 end up in screens 1, 2 and 3.
  each.insert(each.end(), {"--process-each", dir / "f1.png", dir / "f2.png", dir / "f3.png", "--save-project",
                           dir / "each.vorn"});
  for (int k = 1; k <= 3; ++k) each.insert(each.end(), {"--screen", std::to_string(k), "--save-screen",
                                                          dir / ("each" + std::to_string(k) + ".raw")});
  const Outcome batch = RunBatch(dir, each);
  ASSERT_EQ(batch.status, 0) << batch.err;
  // Each picture is processed again in a run of its own, in the same screen, so a setting that
  // leaked from one picture into the next would show as different bytes.
  for (int k = 1; k <= 3; ++k) {
    Args one = start;
    const std::string n = std::to_string(k);
    one.insert(one.end(), {"--screen", n, "--open", dir / ("f" + n + ".png"), "--process", "--save-screen",
                           dir / ("one" + n + ".raw")});
    ASSERT_EQ(RunBatch(dir, one).status, 0);
    EXPECT_EQ(ReadBytes(dir / ("each" + n + ".raw")), ReadBytes(dir / ("one" + n + ".raw"))) << k;
    EXPECT_EQ(ReadBytes(dir / ("each" + n + ".raw")).size(), 1000u);
  }
  // The sources come back with the project, and --reopen opens one again as it was.
  const Outcome reopened = RunBatch(dir, {"--open-project", dir / "each.vorn", "--screen", "2", "--frame", "actual",
                                          "--reopen", "--screen", "5", "--process", "--save-screen", dir / "again.raw"});
  ASSERT_EQ(reopened.status, 0) << reopened.err;
  // The frame was set to actual before --reopen, so equal bytes mean that both the picture of
  // screen 2 and its fit were restored, even when the result goes to another screen.
  EXPECT_EQ(ReadBytes(dir / "again.raw"), ReadBytes(dir / "one2.raw"));

  // Arguments up to the next step; a picture that fails stops the run with the screens before it done.
  const Outcome broken = RunBatch(dir, {"--open", dir / "f1.png", "--new", "--process-each", dir / "f2.png",
                                        dir / "none.png", dir / "f3.png", "--save-screen", dir / "never.raw"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("vorn-batch: --process-each " + dir / "f2.png"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("none.png"), std::string::npos) << broken.err;
  // The step as a whole failed, so the save after it must not run, although the first of its
  // pictures could be read.
  EXPECT_FALSE(std::filesystem::exists(dir / "never.raw"));
  // Screens run from 0 to 63, so starting at 62 there is room for two of the three pictures and
  // one is left over.
  const Outcome full = RunBatch(dir, {"--open", dir / "f1.png", "--new", "--screen", "62", "--process-each",
                                      dir / "f1.png", dir / "f2.png", dir / "f3.png"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find(": 1 picture left over: 64 screens are full\n"), std::string::npos) << full.err;
  // --new begins the next step and is not taken as a picture name, so the list is empty; that is
  // found before anything runs, hence status 2.
  const Outcome none = RunBatch(dir, {"--process-each", "--new"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "vorn-batch: --process-each needs PICTURE\nTry 'vorn-batch --help'.\n");
  // Whether a screen has a source is known just when the step runs, so this is a step error with
  // status 1 and no help hint.
  const Outcome noSource = RunBatch(dir, {"--screen", "4", "--reopen"});
  EXPECT_EQ(noSource.status, 1);
  EXPECT_EQ(noSource.err, "vorn-batch: --reopen: screen 4 has no source picture\n");
}
