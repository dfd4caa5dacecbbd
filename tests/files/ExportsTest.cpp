#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <sstream>

#include "CharacterSheet.h"
#include "Decoders.h"
#include "Exports.h"
#include "Failure.h"
#include "FileFixtures.h"
#include "Fixtures.h"
#include "SystemCalls.h"

namespace {

class Exports : public testing::Test {
 protected:
  std::unique_ptr<Workspace> ws = NewWorkspace();
  ScratchFolder folder;
  Bytes expected;  // the character set, then screens 0 and 3

  void SetUp() override {
    Level* row = &ws->Codebook[SlotRowOffset(0, 0)];
    row[0] = 3, row[1] = 0, row[2] = 1, row[3] = 2;  // packs to 0xC6
    row = &ws->Codebook[SlotRowOffset(255, 7)];
    row[0] = row[1] = row[2] = row[3] = 3;  // 0xFF, the last byte
    for (int i = 0; i < 1000; ++i) {
      ws->ScreenBank[i] = static_cast<std::uint8_t>(i % 256);
      ws->ScreenBank[3 * 1024 + i] = static_cast<std::uint8_t>(255 - i % 7);
      ws->ScreenBank[1024 + i] = 1;  // screen 1 holds no work: not exported
    }
    expected.assign(2048, 0);
    expected[0] = 0xC6;
    expected[2047] = 0xFF;
    for (int i = 0; i < 1000; ++i) expected.push_back(static_cast<std::uint8_t>(i % 256));
    for (int i = 0; i < 1000; ++i) expected.push_back(static_cast<std::uint8_t>(255 - i % 7));
  }

  std::string Text(const std::string& name) {
    const Bytes bytes = ReadBytes(folder / name);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST(ExportNames, MakeACIdentifierOfTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"level.h", "level"},
      {"/a.b/my level-2.h", "my_level_2"},
      {"3d.h", "vorn_3d"},
      {"archive.tar.gz", "archive_tar"},
      {"x", "x"},
      {"Caf\xC3\xA9.s", "Caf__"},
      {"_ok.bin", "vorn_ok"},
      {"-", "vorn"},
      {"folder/.h", "vorn_h"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(ExportName(path), name) << path;
  EXPECT_EQ(kExportNames.Find("asm"), ExportFormat::Asm);
  EXPECT_FALSE(kExportNames.Find("C").has_value());
}

// The compiler is the reference: the header must build as C and as C++ without a
// warning, and the program built from it must print exactly the bytes of the work.
TEST_F(Exports, CHeaderCompilesAsCAndCxxAndHoldsTheBytes) {
  EXPECT_EQ(ExportWork(*ws, {0, 3}, ExportFormat::C, folder / "level.h"), std::vector<std::string>{folder / "level.h"});
  const std::string text = Text("level.h");
  EXPECT_EQ(text.substr(0, text.find("0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00")),
            "/* level_charset 2048 bytes (256 characters of 8 rows, four 2-bit pixels a row); level_screen0, "
            "level_screen3 1000 bytes each (40 x 25 character numbers, row by row) */\n"
            "#ifndef LEVEL_H_INCLUDED\n#define LEVEL_H_INCLUDED\n\n"
            "static const unsigned char level_charset[2048] = {\n    0xc6, ");
  EXPECT_NE(text.find("\nstatic const unsigned char level_screen3[1000] = {\n    0xff, 0xfe, 0xfd, 0xfc, 0xfb, 0xfa, "
                      "0xf9, 0xff, 0xfe,"),
            std::string::npos);
  const std::string last = "    0xfa, 0xf9, 0xff, 0xfe, 0xfd, 0xfc, 0xfb, 0xfa,\n};\n\n#endif\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);

  // Included twice, as a header may be.
  const std::string program =
      "#include <stdio.h>\n#include \"level.h\"\n#include \"level.h\"\n"
      "int main(void) {\n"
      "  fwrite(level_charset, 1, sizeof level_charset, stdout);\n"
      "  fwrite(level_screen0, 1, sizeof level_screen0, stdout);\n"
      "  fwrite(level_screen3, 1, sizeof level_screen3, stdout);\n"
      "  return 0;\n}\n";
  WriteBytes(folder / "main.c", Bytes(program.begin(), program.end()));
  const std::string in = "cd '" + folder.path().string() + "' && ";
  for (const std::string& compiler :
       {std::string(VORN_CC) + " -std=c99 -x c", std::string(VORN_CXX) + " -std=c++11 -x c++"}) {
    const std::string build = in + compiler + " -Wall -Wextra -pedantic -Werror -o dump main.c";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    ASSERT_EQ(std::system((in + "./dump > dump.out").c_str()), 0);
    EXPECT_EQ(ReadBytes(folder / "dump.out"), expected) << compiler;
  }
}

// Read back with a reader of its own: labels, then ".byte $xx,..." lines of up to 16.
TEST_F(Exports, AssemblerSourceHasALabelPerArrayAndSixteenBytesALine) {
  ExportWork(*ws, {0, 3}, ExportFormat::Asm, folder / "level.s");
  std::istringstream lines(Text("level.s"));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line,
            "; level_charset 2048 bytes (256 characters of 8 rows, four 2-bit pixels a row); level_screen0, "
            "level_screen3 1000 bytes each (40 x 25 character numbers, row by row)");
  std::vector<std::string> labels;
  std::vector<int> perLine;
  Bytes bytes;
  while (std::getline(lines, line)) {
    if (line.back() == ':') {
      labels.push_back(line.substr(0, line.size() - 1));
      continue;
    }
    ASSERT_EQ(line.substr(0, 10), "    .byte ") << line;
    int count = 0;
    for (std::size_t at = 10; at < line.size(); at += 4, ++count) {
      ASSERT_EQ(line[at], '$') << line;
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(at + 1, 2), nullptr, 16)));
      if (at + 3 < line.size()) {
        ASSERT_EQ(line[at + 3], ',') << line;
      }
    }
    perLine.push_back(count);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"level_charset", "level_screen0", "level_screen3"}));
  EXPECT_EQ(bytes, expected);
  // 2048 = 128 lines of 16; 1000 = 62 lines of 16 and one of 8.
  ASSERT_EQ(perLine.size(), 128u + 63u + 63u);
  EXPECT_EQ(perLine[127], 16);
  EXPECT_EQ(perLine[128 + 62], 8);
  EXPECT_EQ(perLine.back(), 8);
}

TEST_F(Exports, BinaryIsTheCharacterSetThenTheScreensInOrder) {
  EXPECT_EQ(ExportWork(*ws, {0, 3}, ExportFormat::Bin, folder / "level.bin"),
            std::vector<std::string>{folder / "level.bin"});
  EXPECT_EQ(ReadBytes(folder / "level.bin"), expected);
  ExportWork(*ws, {}, ExportFormat::Bin, folder / "chars.bin");
  EXPECT_EQ(ReadBytes(folder / "chars.bin"), Bytes(expected.begin(), expected.begin() + 2048));
}

TEST_F(Exports, PicturesAreTheSheetAndEachScreenBesideIt) {
  const std::vector<std::string> written = ExportWork(*ws, {0, 3}, ExportFormat::Png, folder / "level.PNG");
  EXPECT_EQ(written, (std::vector<std::string>{folder / "level.PNG", folder / "level-screen0.png",
                                               folder / "level-screen3.png"}));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"level-screen0.png", "level-screen3.png", "level.PNG"}));
  const Bytes sheetFile = ReadBytes(written[0]);
  const Picture sheet = ReadPng(sheetFile.data(), sheetFile.size());
  EXPECT_EQ(sheet.width, kSheetWidth);
  EXPECT_EQ(sheet.height, kSheetHeight);
  // The sheet: slot 0 at (4, 11), its fat pixels 4 x 2 pixels; its first row 3, 0, 1, 2 and
  // the rest black. Slot 255 at (304, 416), its last row (y 430, 431) all level 3. Slot 0's
  // number "0" from x 11 on the top line, y 4. White elsewhere.
  const struct {
    int x, y;
    Colour expected;
  } sheetPixels[] = {{0, 0, 0xFFFFFF},   {4, 11, 0x959595},   {7, 12, 0x959595},   {8, 11, 0x000000},
                     {12, 11, 0x444444}, {19, 12, 0x6C6C6C},  {4, 13, 0x000000},   {20, 11, 0xFFFFFF},
                     {11, 4, 0x000000},  {13, 4, 0x000000},   {14, 4, 0xFFFFFF},   {304, 429, 0x000000},
                     {304, 430, 0x959595}, {319, 431, 0x959595}, {320, 431, 0xFFFFFF}, {323, 435, 0xFFFFFF}};
  for (const auto& p : sheetPixels)
    EXPECT_EQ(sheet.Row(p.y)[p.x] & 0xFFFFFF, p.expected) << "sheet at " << p.x << ", " << p.y;
  const Bytes screenFile = ReadBytes(written[2]);
  const Picture screen = ReadPng(screenFile.data(), screenFile.size());
  ASSERT_EQ(screen.width, 320);
  ASSERT_EQ(screen.height, 200);
  // Screen 3's cell i holds slot 255 - i % 7: cells 0, 7, 14... slot 255, whose last row is
  // level 3; the others black. Cell 1000 - 1 = 999 is 255 - 5 = 250.
  const struct {
    int x, y;
    Colour expected;
  } screenPixels[] = {{0, 7, 0x959595},  {7, 7, 0x959595},   {0, 6, 0x000000},  {8, 7, 0x000000},
                      {56, 7, 0x959595}, {63, 7, 0x959595},  {64, 7, 0x000000}, {319, 199, 0x000000},
                      {0, 15, 0x000000}, {8, 15, 0x000000},  {16, 15, 0x959595}};  // cell 40: 40 % 7 = 5; cell 42: 0
  for (const auto& p : screenPixels)
    EXPECT_EQ(screen.Row(p.y)[p.x] & 0xFFFFFF, p.expected) << "screen at " << p.x << ", " << p.y;

  ExportWork(*ws, {1}, ExportFormat::Png, folder / "other");
  EXPECT_TRUE(std::filesystem::exists(folder / "other"));
  EXPECT_TRUE(std::filesystem::exists(folder / "other-screen1.png"));
}

TEST_F(Exports, PicturesOfScreensNeedAFileNameBesideTheSheet) {
  try {
    ExportWork(*ws, {0}, ExportFormat::Png, "-");
    ADD_FAILURE() << "written";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "the png export puts each screen in a file beside the sheet, so it needs a file name, not -");
  }
}

TEST_F(Exports, AFailedExportNamesTheFile) {
  try {
    ExportWork(*ws, {0}, ExportFormat::C, folder / "missing/level.h");
    ADD_FAILURE() << "written";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot create a file in " + folder / "missing" + ": No such file or directory");
  }
}

// An export of the sheet and screens 0 and 3 over an earlier one, interrupted. The earlier
// files are the test's own bytes; the new ones are those of the same export run to its end.
class PictureSet : public Exports {
 protected:
  const std::vector<std::string> names = {"level.png", "level-screen0.png", "level-screen3.png"};
  std::vector<Bytes> fresh;

  void SetUp() override {
    Exports::SetUp();
    ScratchFolder reference;
    ExportWork(*ws, {0, 3}, ExportFormat::Png, reference / "level.png");
    for (const std::string& name : names) fresh.push_back(ReadBytes(reference / name));
  }

  void WriteEarlierSet(const std::string& in) const {
    for (std::size_t i = 0; i < names.size(); ++i) WriteBytes(in + "/" + names[i], {'o', 'l', 'd', std::uint8_t(i)});
  }

  // Each file of the set in order: 'n' the new picture, 'o' the earlier file, '?' anything else.
  std::string State(const std::string& in) const {
    std::string state;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const Bytes bytes = ReadBytes(in + "/" + names[i]);
      state += bytes == fresh[i] ? 'n' : bytes == Bytes{'o', 'l', 'd', std::uint8_t(i)} ? 'o' : '?';
    }
    return state;
  }

  std::vector<std::string> SortedNames() const {
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

  // The export in a child, with unnamed temporaries or without; "" when it succeeded.
  std::function<std::string()> Export(const std::string& to, bool unnamedFiles) {
    return [this, to, unnamedFiles] {
      if (!unnamedFiles && !Install({{}, false})) return std::string("no system call filter");
      try {
        ExportWork(*ws, {0, 3}, ExportFormat::Png, to);
      } catch (const Failure& failure) {
        return std::string(failure.what());
      }
      return std::string();
    };
  }
};

const std::vector<long> kRenames = {
#ifdef SYS_rename
    SYS_rename,
#endif
    SYS_renameat, SYS_renameat2};

// Killed at each system call in turn: every file is whole, the earlier or the new one; the
// whole set is the earlier one or the new one, but while the files are put in place, which is
// a link or a rename each, in order; and the next export clears whatever the killed one left.
TEST_F(PictureSet, KilledAtAnySystemCallIsTheEarlierOrTheNewSetButWhilePlacing) {
  std::vector<long> placing = kRenames;
  placing.push_back(SYS_linkat);
  for (const bool unnamedFiles : {true, false}) {
    SCOPED_TRACE(unnamedFiles ? "unnamed temporaries" : "named temporaries");
    int kills = 0, mixed = 0;
    for (long n = 1;; ++n) {
      ScratchFolder scratch;
      WriteEarlierSet(scratch.path());
      const TracedRun run = TraceChild(Export(scratch / "level.png", unnamedFiles), n);
      if (!run.traced) GTEST_SKIP() << "no tracing of system calls here";
      if (!run.killed) {
        EXPECT_EQ(run.said, "");
        EXPECT_EQ(State(scratch.path()), "nnn");
        break;
      }
      ++kills;
      const std::string state = State(scratch.path());
      const bool whileplacing = std::find(placing.begin(), placing.end(), run.call) != placing.end();
      const bool mixedInOrder = state == "noo" || state == "nno";
      EXPECT_TRUE(state == "ooo" || state == "nnn" || (whileplacing && mixedInOrder))
          << "killed at system call " << n << " (number " << run.call << "): " << state;
      mixed += state != "ooo" && state != "nnn";
      ExportWork(*ws, {0, 3}, ExportFormat::Png, scratch / "level.png");
      EXPECT_EQ(State(scratch.path()), "nnn") << "after a kill at system call " << n;
      EXPECT_EQ(scratch.Names(), SortedNames()) << "after a kill at system call " << n;
    }
    std::printf("%s: %d kills, %d left the set mixed\n", unnamedFiles ? "unnamed" : "named", kills, mixed);
  }
}

// The placing of one file fails (its rename): the others still take their places, and the
// error names the one that keeps the earlier picture.
TEST_F(PictureSet, AFileThatCannotBePlacedIsNamedAndTheOthersArePlaced) {
  const char* const states[] = {"onn", "non", "nno"};
  for (const bool unnamedFiles : {true, false}) {
    for (long k = 1; k <= 3; ++k) {
      SCOPED_TRACE(std::string(unnamedFiles ? "unnamed" : "named") + ", rename " + std::to_string(k) + " fails");
      ScratchFolder scratch;
      WriteEarlierSet(scratch.path());
      const TracedRun run = TraceChild(Export(scratch / "level.png", unnamedFiles), k, EIO, kRenames);
      if (!run.traced) GTEST_SKIP() << "no tracing of system calls here";
      EXPECT_EQ(run.said, "Cannot replace " + scratch / names[k - 1] +
                              ": Input/output error; the other 2 files saved with it are in place");
      EXPECT_EQ(State(scratch.path()), states[k - 1]);
      EXPECT_EQ(scratch.Names(), SortedNames());
    }
  }
}

// A disc that fills while the set is written: nothing is placed, the earlier set stands
// whole, and no temporary stays.
TEST_F(PictureSet, ADiscThatFillsLeavesTheEarlierSet) {
  ScratchFolder scratch;
  const std::string mounted = scratch / "m";
  // Room for the earlier set and the first two new pictures, a page each at least.
  const auto pages = [](std::size_t bytes) { return (bytes + 4095) / 4096; };
  const std::size_t room = 3 + pages(fresh[0].size()) + pages(fresh[1].size());
  const std::string options = "size=" + std::to_string(room * 4) + "k";
  const std::string said = InChild([&] {
    if (const std::string failed = MountSmallTmpfs(mounted, options.c_str()); !failed.empty()) return failed;
    WriteEarlierSet(mounted);
    std::string said = Export(mounted + "/level.png", true)() + " |";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(mounted)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    for (const std::string& name : left) said += " " + name;
    return said + " | " + State(mounted);
  });
  SKIP_IF_SAID(said);
  EXPECT_EQ(said, "Cannot write " + mounted + "/level-screen3.png: No space left on device | " +
                      "level-screen0.png level-screen3.png level.png | ooo");
}

}  // namespace
