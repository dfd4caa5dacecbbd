#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "CharacterSheet.h"
#include "Decoders.h"
#include "Exports.h"
#include "Failure.h"
#include "FileFixtures.h"
#include "Fixtures.h"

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
  EXPECT_EQ(ExportFormatNamed("asm"), ExportFormat::Asm);
  EXPECT_FALSE(ExportFormatNamed("C").has_value());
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

}  // namespace
