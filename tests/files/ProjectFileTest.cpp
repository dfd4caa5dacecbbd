/*
 * Pins down the project format from both sides: the bytes the writer gives, and what the reader
 * accepts or refuses, down to the words of the message. Most project tests start from one sample
 * project, write it to text, cut or alter that text, and read the result. Texts of older versions
 * are made by undoing the current layout one version at a time, so those helpers and many
 * replacements depend on exact indentation and key order. The tests after them check the parts
 * underneath on their own: CRC-32, base64 and JSON. A change to the sample or the layout moves the
 * expected checksums, lines and columns.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "Base64.h"
#include "Crc32.h"
#include "Failure.h"
#include "FileFixtures.h"
#include "Json.h"
#include "ProjectFile.h"

namespace {

// A project with something different in every part.
Project SampleProject() {
  Project p;
  // The bytes run 3, 10, 17, 24, ... modulo 256. The first three, 03 0A 11, encode to "AwoR" and
  // the next two begin "GB", which is the text the tests below search for and alter.
  for (int i = 0; i < kCharsetBytes; ++i) p.charset[i] = static_cast<std::uint8_t>(i * 7 + 3);
  p.cursor = 70;
  p.processed = true;
  // Screens lie one after another, 1000 bytes apiece. Since 1000 is no multiple of 251,
  // neighbouring screens start with different values: screen 1 starts at 1000 % 251 = 247, so its
  // bytes F7 F8 F9 encode to "9/j5". A mix-up of two neighbours would therefore show.
  for (std::size_t i = 0; i < p.screens.size(); ++i) p.screens[i] = static_cast<std::uint8_t>(i % 251);
  // The first and the last screen are among those set, so an index off by one at either end shows.
  // Screen 0 must stay true, because replacements of "\"work\": true" below expect to hit it.
  p.work[0] = p.work[3] = p.work[63] = true;
  p.locked[0] = p.locked[9] = p.locked[255] = true;
  // Two records with different contents, in screens 3 and 63; the others stay empty and are
  // written as null. 1B 1B 1B encodes to "Gxsb" and E4 E4 E4 to "5OTk", so a replacement can tell
  // the two apart by their first four characters.
  p.training[3].assign(kTrainingBytes, 0x1B);
  p.training[63].assign(kTrainingBytes, 0xE4);
  // Each option differs from its start value, so one that is not written or not read cannot pass
  // by falling back to the default. The threshold is text, and its leading space and trailing
  // letter have to survive.
  p.options = {{DitherKind::Atkinson, 37, false, " 12x", true, FrameMode::Fill, {-20, 45, 1.75, true}, Matching::Seen}, 3};
  // The path holds what JSON has to escape (a quote, a backslash, a line feed) and a two-byte
  // UTF-8 character. The offsets are negative because the reader takes none above 0.
  p.picture = ProjectPicture{"/pictures/a \"b\" \\ c\n\xC3\xA9.png", -40, -7};
  ScreenSource source;
  source.path = "/pictures/anim.gif";
  source.gifFrame = 5;
  source.horizontal = -3;
  source.vertical = -80;
  source.frame = FrameMode::Fit;
  source.tone = {7, -9, 0.5, true};
  source.dither = DitherKind::FloydSteinberg;
  source.ditherStrength = 41;
  source.additive = false;
  source.threshold = "x9";
  source.grid = true;
  source.match = Matching::Seen;
  // Only screen 3 gets a source and greys. Screen 0 therefore has null for both, and the first
  // "\"source\": null" or "\"greys\": null" in the text is screen 0's.
  p.sources[3] = source;
  p.greys[3].reserve(kGreysBytes);
  // The pair FF 00 is 255 low byte first, twice the grey. In base64 the run FF 00 FF 00 FF 00 is
  // "/wD/AP8A", the start that the tests below look for.
  for (int i = 0; i < kGreysBytes / 2; ++i) p.greys[3].insert(p.greys[3].end(), {0xFF, 0x00});  // grey 127.5
  return p;
}

// Compares field by field rather than by the written text, so a failure names the field that
// differs and a fault shared by writer and reader is not hidden. A field added to the project has
// to be added here as well.
void ExpectSameProject(const Project& a, const Project& b) {
  EXPECT_EQ(a.charset, b.charset);
  EXPECT_EQ(a.cursor, b.cursor);
  EXPECT_EQ(a.processed, b.processed);
  EXPECT_EQ(a.screens, b.screens);
  EXPECT_EQ(a.work, b.work);
  EXPECT_EQ(a.locked, b.locked);
  EXPECT_EQ(a.training, b.training);
  EXPECT_EQ(a.options.dither, b.options.dither);
  EXPECT_EQ(a.options.ditherStrength, b.options.ditherStrength);
  EXPECT_EQ(a.options.frame, b.options.frame);
  EXPECT_EQ(a.options.tone.brightness, b.options.tone.brightness);
  EXPECT_EQ(a.options.tone.contrast, b.options.tone.contrast);
  EXPECT_EQ(a.options.tone.gamma, b.options.tone.gamma);
  EXPECT_EQ(a.options.tone.autoLevels, b.options.tone.autoLevels);
  EXPECT_EQ(a.options.match, b.options.match);
  EXPECT_EQ(a.options.additive, b.options.additive);
  EXPECT_EQ(a.options.threshold, b.options.threshold);
  EXPECT_EQ(a.options.grid, b.options.grid);
  EXPECT_EQ(a.options.screen, b.options.screen);
  // Has to stop here when only one side has a picture, since the block below dereferences both. It
  // leaves this helper alone: the sources and greys go uncompared, but the calling test runs on.
  ASSERT_EQ(a.picture.has_value(), b.picture.has_value());
  if (a.picture) {
    EXPECT_EQ(a.picture->path, b.picture->path);
    EXPECT_EQ(a.picture->horizontal, b.picture->horizontal);
    EXPECT_EQ(a.picture->vertical, b.picture->vertical);
  }
  EXPECT_EQ(a.sources, b.sources);
  EXPECT_EQ(a.greys, b.greys);
}

// Changes the first occurrence only, and the callers count on it: "\"grid\": true" hits the
// options and not screen 3's source, and "\"training\": null" hits screen 0. A text that is not
// found fails the test, so a case cannot pass by having changed nothing. EXPECT is used because
// ASSERT cannot leave a function that returns a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The same project as the third version of the format wrote it: no screen's greys (the last
// part of a screen).
std::string VersionThree(const std::string& text) {
  // The version number has to change along with the cut, because the reader decides by it which
  // keys a screen may have.
  std::string old = Replaced(text, "\"version\": 4", "\"version\": 3");
  const std::string key = ",\n      \"greys\": ";
  // Cuts from the comma before the key to the line that closes the screen, so the checksum that
  // follows non-null greys goes too and the entry before is left as the last one, without a
  // trailing comma. The brace is searched with exactly four spaces, a screen's own indent.
  for (std::size_t at; (at = old.find(key)) != std::string::npos;) old.erase(at, old.find("\n    }", at) - at);
  return old;
}

// The same project as the second version of the format wrote it: no screen's source.
std::string VersionTwo(const std::string& text) {
  // Builds on the version 3 text, where the source is already the last part of a screen. Cutting
  // it with the comma before it therefore leaves valid JSON.
  std::string old = Replaced(VersionThree(text), "\"version\": 3", "\"version\": 2");
  const std::string key = ",\n      \"source\": ";
  for (std::size_t at; (at = old.find(key)) != std::string::npos;) {
    const std::size_t value = at + key.size();
    // A source is either the four letters null or an object closed on its own line. The object's
    // end is found by a line feed, six spaces and a brace, 8 characters in all; its members are
    // indented by eight spaces and cannot match.
    const std::size_t end = old.compare(value, 4, "null") == 0 ? value + 4 : old.find("\n      }", value) + 8;
    old.erase(at, end - at);
  }
  return old;
}

// The same project as the first version of the format wrote it: no checksums either.
std::string VersionOne(const std::string& text) {
  // Undoes the later versions first, so the checksums left are those of the characters, the cells
  // and the training records.
  std::string old = Replaced(VersionTwo(text), "\"version\": 2", "\"version\": 1");
  // The searched text is the tail of any checksum key together with the opening quote of its
  // value, 9 characters, so at + 9 is the first digit. That one pattern finds the keys whatever
  // stands before "Crc32".
  for (std::size_t at; (at = old.find("Crc32\": \"")) != std::string::npos;) {
    // Goes back to the comma that ends the line before, and cuts from there through the closing
    // quote. The comma after the checksum stays and now ends the entry before it, so the list
    // remains well formed even where the checksum was the last entry.
    const std::size_t from = old.rfind(",\n", at);
    old.erase(from, old.find('"', at + 9) + 1 - from);
  }
  return old;
}

// Gives the message of the refusal, or a text no refusal has when the project is accepted, so a
// damaged file that opens shows up as a plain mismatch. The name passed in is the one the expected
// messages begin with.
std::string FailureOf(std::string_view text) {
  try {
    ReadProject(text, "p.vorn");
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(ProjectFile, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  const Project sample = SampleProject();
  const std::string first = WriteProject(sample);
  const Project read = ReadProject(first, "p.vorn");
  ExpectSameProject(sample, read);
  // Equal bytes show that the writer gives one spelling for one project, and also catch anything
  // the reader altered that the comparison by fields does not look at.
  EXPECT_EQ(WriteProject(read), first);

  ScratchFolder folder;
  // The same round trip through the disk: the saved file must hold exactly the text WriteProject
  // gives, and opening and saving it under another name must not change a byte.
  SaveProjectFile(read, folder / "p.vorn");
  const Bytes saved = ReadBytes(folder / "p.vorn");
  EXPECT_EQ(std::string(saved.begin(), saved.end()), first);
  SaveProjectFile(OpenProjectFile(folder / "p.vorn"), folder / "again.vorn");
  EXPECT_EQ(ReadBytes(folder / "again.vorn"), saved);
}

TEST(ProjectFile, LaysOutTheDocumentAsTheReadmeShows) {
  // Starts from a default project, so the expected head also fixes the start values of the
  // options, and the few bytes set below can be followed by hand through the base64.
  Project p;
  p.charset[0] = 0xC6, p.charset[1] = 0x1B, p.charset[2] = 0xFF;  // 110001 100001 101111 111111: "xhv/"
  p.screens[1000] = 0xFB;                                         // screen 1 cell 0: 111110 11(0000): "+w"
  p.work[1] = true;
  const std::string text = WriteProject(p);
  const std::string head =
      "{\n"
      "  \"format\": \"vorn-project\",\n"
      "  \"version\": 4,\n"
      "  \"options\": {\n"
      "    \"dither\": \"ordered\",\n"
      "    \"ditherStrength\": 100,\n"
      "    \"additive\": true,\n"
      "    \"threshold\": \"8\",\n"
      "    \"grid\": false,\n"
      "    \"screen\": 0,\n"
      "    \"frame\": \"actual\",\n"
      "    \"brightness\": 0,\n"
      "    \"contrast\": 0,\n"
      "    \"gamma\": 1.0,\n"
      "    \"autoLevels\": false,\n"
      "    \"match\": \"sad\"\n"
      "  },\n"
      "  \"picture\": null,\n"
      "  \"codebook\": {\n"
      "    \"characters\": \"xhv/AAAA";
  // Compared from the very first character, unlike the searches below, so nothing may come before
  // the opening brace and no key may move.
  EXPECT_EQ(text.substr(0, head.size()), head);
  // 2048 bytes: 682 groups of three and two bytes more, so one '='. Each binary part's
  // CRC-32 as zlib's crc32() gives it for the same bytes.
  const std::string codebookEnd =
      "AAA=\",\n    \"charactersCrc32\": \"47a800ff\",\n    \"cursor\": 0,\n    \"locked\": []\n  },\n"
      "  \"processed\": false,\n  \"screens\": [\n    {\n";
  EXPECT_NE(text.find(codebookEnd), std::string::npos);
  // 1000 bytes: 333 groups and one byte more, so "==".
  const std::string screen1 = "  },\n    {\n      \"work\": true,\n      \"cells\": \"+wAA";
  // This piece starts at the brace that closes the screen before, which ties the work flag and the
  // cells to the start of one screen. The bytes FB 00 00 encode to "+wAA".
  EXPECT_NE(text.find(screen1), std::string::npos);
  EXPECT_NE(text.find("AA==\",\n      \"cellsCrc32\": \"abad2d42\",\n      \"training\": null,\n      \"source\": null,\n"
                      "      \"greys\": null\n"),
            std::string::npos);
  // The last screen holds 1000 zero bytes; 060b1780 is the same checksum that the CRC-32 test
  // below expects for them. Comparing the tail also fixes the single line feed that ends the
  // document.
  const std::string end =
      "AA==\",\n      \"cellsCrc32\": \"060b1780\",\n      \"training\": null,\n      \"source\": null,\n"
      "      \"greys\": null\n    }\n  ]\n}\n";
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(ProjectFile, AScreensSourceIsWrittenAsTheReadmeShows) {
  const std::string text = WriteProject(SampleProject());
  // Holds the start of screen 3's training record and not a source: it marks the place from which
  // the source is searched. The training record of screen 63 starts differently, so this can only
  // be screen 3.
  const std::string source =
      "      \"training\": \"GxsbGxsb";
  const std::string object =
      "\",\n      \"source\": {\n"
      "        \"path\": \"/pictures/anim.gif\",\n"
      "        \"gifFrame\": 5,\n"
      "        \"horizontal\": -3,\n"
      "        \"vertical\": -80,\n"
      "        \"frame\": \"fit\",\n"
      "        \"brightness\": 7,\n"
      "        \"contrast\": -9,\n"
      "        \"gamma\": 0.5,\n"
      "        \"autoLevels\": true,\n"
      "        \"dither\": \"floyd-steinberg\",\n"
      "        \"ditherStrength\": 41,\n"
      "        \"additive\": false,\n"
      "        \"threshold\": \"x9\",\n"
      "        \"grid\": true,\n"
      "        \"match\": \"seen\"\n"
      "      },\n      \"greys\": \"/wD/AP8A";
  // Searching for the object from here on shows that the source comes after the training record.
  // The object's text opens with the quote that closes the training checksum and ends in the first
  // greys, so it fixes the order of these parts too.
  const std::size_t at = text.find(source);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(text.find(object, at), std::string::npos);
}

// Each grey doubled, in two bytes low first: 0, 127.5 (255: FF 00), 255 (510: FE 01), 1 (02 00).
TEST(ProjectFile, AScreensGreysArePackedAsWrittenAndReadBack) {
  // On the heap, as 200 rows of 160 floats are large for the stack.
  const auto greys = std::make_unique<ScreenGreys>();
  for (auto& row : greys->grey)
    for (float& g : row) g = 0;
  greys->grey[0][1] = 127.5f;
  greys->grey[0][2] = 255;
  greys->grey[199][159] = 1;
  const std::vector<std::uint8_t> packed = PackGreys(*greys);
  // 200 rows x 160 greys x 2 bytes = 64000, the size the reader demands of a screen's greys.
  ASSERT_EQ(packed.size(), 64000u);
  EXPECT_EQ(std::vector<std::uint8_t>(packed.begin(), packed.begin() + 6),
            std::vector<std::uint8_t>({0x00, 0x00, 0xFF, 0x00, 0xFE, 0x01}));
  // The last grey lies at 2 x (199 x 160 + 159) = 63998, so the rows follow each other from the
  // top, without gaps. Its low byte is 2 x 1 = 2.
  EXPECT_EQ(packed[63998], 0x02);
  EXPECT_EQ(packed[63999], 0x00);
  const auto back = std::make_unique<ScreenGreys>();
  UnpackGreys(packed, *back);
  // Exact comparison is right here: the values are whole or half numbers, which doubling and
  // halving in a float leave without rounding.
  EXPECT_EQ(back->grey[0][0], 0.0f);
  EXPECT_EQ(back->grey[0][1], 127.5f);
  EXPECT_EQ(back->grey[0][2], 255.0f);
  EXPECT_EQ(back->grey[199][159], 1.0f);
  // Through a file.
  Project p;
  // The source is optional and starts empty, so it has to be created before its path can be set.
  p.sources[5].emplace();
  p.sources[5]->path = "/a.png";
  p.greys[5] = packed;
  EXPECT_EQ(ReadProject(WriteProject(p), "p.vorn").greys[5], packed);
}

TEST(ProjectFile, AFileOfTheThirdVersionOpensWithNoGreys) {
  const Project sample = SampleProject();
  const std::string old = VersionThree(WriteProject(sample));
  // Makes sure the helper really took the greys out; otherwise the test could run on a text that
  // is no version 3 project.
  ASSERT_EQ(old.find("\"greys\""), std::string::npos);
  Project expected = sample;
  expected.greys = {};
  const Project read = ReadProject(old, "p.vorn");
  ExpectSameProject(expected, read);
  // Written again, the project takes the current version's form with null greys, the same text as
  // a project that never had any.
  EXPECT_EQ(WriteProject(read), WriteProject(expected));
}

TEST(ProjectFile, AFileOfTheSecondVersionOpensWithNoSources) {
  const Project sample = SampleProject();
  const std::string old = VersionTwo(WriteProject(sample));
  // Stops the test if a source is left, as the version 2 reader would refuse it and hide what is
  // being tested.
  ASSERT_EQ(old.find("\"source\""), std::string::npos);
  Project expected = sample;
  expected.sources = {};
  // Greys came after sources, so a version 2 text can hold neither, and both are cleared in what
  // is expected.
  expected.greys = {};
  const Project read = ReadProject(old, "p.vorn");
  ExpectSameProject(expected, read);
  EXPECT_EQ(WriteProject(read), WriteProject(expected));
}

TEST(ProjectFile, AFileOfTheFirstVersionOpensAsBeforeAndIsSavedAsTheNewOne) {
  Project sample = SampleProject();
  // Cleared before writing, not only in the expected project, because the text saved again is
  // compared with this very text further down.
  sample.sources = {};
  sample.greys = {};
  const std::string now = WriteProject(sample);
  const std::string old = VersionOne(now);
  ASSERT_EQ(old.find("Crc32"), std::string::npos);
  ASSERT_NE(old.find("  \"version\": 1,\n"), std::string::npos);
  // The end of the characters now stands directly before the cursor, which shows the checksum was
  // cut together with its comma. The next check does the same for a screen, where training has
  // become the last entry.
  ASSERT_NE(old.find("=\",\n    \"cursor\": 70,"), std::string::npos);
  ASSERT_NE(old.find("==\",\n      \"training\": null\n    },"), std::string::npos);
  ASSERT_NE(old.find("\",\n    \"cursor\": 70,"), std::string::npos);
  const Project read = ReadProject(old, "p.vorn");
  ExpectSameProject(sample, read);
  EXPECT_EQ(WriteProject(read), now);
  // Nothing to check its bytes against: a changed byte is taken, as it always was.
  const Project changed = ReadProject(Replaced(old, "\"characters\": \"AwoR", "\"characters\": \"BwoR"), "p.vorn");
  // "AwoR" became "BwoR": the first six bits go from 000000 to 000001, so byte 0 goes from 0x03 to
  // 0x07 and byte 1 stays 0x0A. From version 2 on the same change is refused by its checksum.
  EXPECT_EQ(changed.charset[0], 0x07);
  EXPECT_EQ(changed.charset[1], 0x0A);
}

TEST(ProjectFile, OptionsMissingFromAFileTakeTheirStartValues) {
  Project p = SampleProject();
  std::string text = WriteProject(p);
  const std::size_t from = text.find("\"options\": {");
  // The first closing brace after the key ends the options, since they hold no object of their own
  // and the sample's threshold has no brace in it.
  const std::size_t to = text.find('}', from);
  // One option stays, with a value other than its start value false, to show that what is present
  // is still read. The leniency is for options alone: a missing "version" or "processed" is
  // refused in the next test.
  text.replace(from, to - from + 1, "\"options\": {\"grid\": true}");
  const Project read = ReadProject(text, "p.vorn");
  EXPECT_EQ(read.options.dither, DitherKind::Ordered4);
  EXPECT_EQ(read.options.frame, FrameMode::Actual);
  EXPECT_EQ(read.options.tone.gamma, 1.0);
  EXPECT_TRUE(read.options.additive);
  EXPECT_EQ(read.options.threshold, "8");
  EXPECT_TRUE(read.options.grid);
  EXPECT_EQ(read.options.screen, 0);
}

TEST(ProjectFile, RefusesEveryDamagedOrForeignFileWithItsReason) {
  const std::string good = WriteProject(SampleProject());
  // Searches twice, so this is the start of screen 1's cells, whatever the name says. Of the 20
  // characters, 10 are the key and the opening quote. The case that uses it drops the four after
  // them, one base64 group of three bytes, which leaves 1000 - 3 = 997.
  const std::string cells3 = good.substr(good.find("\"cells\": \"", good.find("\"cells\": \"") + 1), 20);
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"\x89PNG\r\n", "p.vorn is not a project file (it is not a JSON document)"},
      {"", "p.vorn is not a project file (it is not a JSON document)"},
      {good.substr(0, good.find("\"characters\": \"") + 19),
       "p.vorn is damaged: line 24, column 24: a string without its closing quote (the text ends there)"},
      {good + "x", "p.vorn is damaged: line 564, column 1: text after the end of the document"},
      {"{\"format\": \"other\"}", "p.vorn is not a project file (it has no \"format\": \"vorn-project\")"},
      {"[1, 2]", "p.vorn is not a project file (it has no \"format\": \"vorn-project\")"},
      {Replaced(good, "\"version\": 4", "\"version\": 5"),
       "p.vorn was written by a newer version of the program (project version 5); this one reads versions up to 4"},
      {Replaced(good, "\"version\": 4", "\"version\": 0"),
       "p.vorn is damaged: \"version\" should be a whole number from 1 to 4"},
      {Replaced(good, "\"version\": 4,", ""), "p.vorn is damaged: \"version\" is missing"},
      // A screen's greys: only from version 4 on, checked against their CRC-32 (as zlib gives it).
      {Replaced(good, "\"version\": 4", "\"version\": 3"),
       "p.vorn is damaged: \"screens\"[0].\"greys\" is not part of a version 3 project"},
      {Replaced(good, "\"greys\": \"/wD/", "\"greys\": \"/wH/"),  // screen 3 byte 1 0x00 -> 0x01
       "p.vorn is damaged: \"screens\"[3].\"greys\" does not match its CRC-32: the file gives 58d8e8ce, its "
       "bytes give 5effd21f"},
      {Replaced(good, "\"greys\": \"/wD/", "\"greys\": \""),
       "p.vorn is damaged: \"screens\"[3].\"greys\" holds 63997 bytes, a screen's greys holds 64000"},
      {Replaced(good, "\"greys\": null", "\"greys\": null, \"greysCrc32\": \"00000000\""),
       "p.vorn is damaged: \"screens\"[0].\"greysCrc32\" should not be there: \"screens\"[0].\"greys\" is "
       "null"},
      // A screen's source.
      {Replaced(VersionThree(good), "\"version\": 3", "\"version\": 2"),
       "p.vorn is damaged: \"screens\"[0].\"source\" is not part of a version 2 project"},
      {Replaced(good, "\"gifFrame\": 5", "\"gifFrame\": 64"),
       "p.vorn is damaged: \"screens\"[3].\"source\".\"gifFrame\" should be a whole number from 0 to 63"},
      {Replaced(good, "\"gifFrame\": 5,", ""), "p.vorn is damaged: \"screens\"[3].\"source\".\"gifFrame\" is missing"},
      {Replaced(good, "\"gifFrame\": 5,", "\"gifFrame\": 5, \"speed\": 2,"),
       "p.vorn holds \"screens\"[3].\"source\".\"speed\", which this version of the program does not know (was it "
       "written by a newer one?)"},
      {Replaced(good, "\"source\": null", "\"source\": 1"),
       "p.vorn is damaged: \"screens\"[0].\"source\" should be null or an object"},
      // Binary parts whose base64 is still valid, and their checksums.
      {Replaced(good, "\"characters\": \"AwoR", "\"characters\": \"BwoR"),  // byte 0 0x03 -> 0x07
       "p.vorn is damaged: \"codebook\".\"characters\" does not match its CRC-32: the file gives b9d45861, its "
       "bytes give f69dbb2e"},
      {Replaced(good, "\"cells\": \"9/j5", "\"cells\": \"8/j5"),  // screen 1 byte 0 0xF7 -> 0xF3
       "p.vorn is damaged: \"screens\"[1].\"cells\" does not match its CRC-32: the file gives e24d29b4, its bytes "
       "give 92ca8776"},
      {Replaced(good, "\"training\": \"5OTk", "\"training\": \"5OTl"),  // screen 63 byte 2 0xE4 -> 0xE5
       "p.vorn is damaged: \"screens\"[63].\"training\" does not match its CRC-32: the file gives 43d923fa, its "
       "bytes give 7daf963a"},
      {Replaced(good, "\"trainingCrc32\": \"daa6bbd3\"", "\"trainingCrc32\": \"daa6bbd2\""),
       "p.vorn is damaged: \"screens\"[3].\"training\" does not match its CRC-32: the file gives daa6bbd2, its "
       "bytes give daa6bbd3"},
      {Replaced(good, "\"b9d45861\"", "\"B9D45861\""),
       "p.vorn is damaged: \"codebook\".\"charactersCrc32\" should be 8 hexadecimal digits in lower case"},
      {Replaced(good, "\"b9d45861\"", "\"b9d4586\""),
       "p.vorn is damaged: \"codebook\".\"charactersCrc32\" should be 8 hexadecimal digits in lower case"},
      {Replaced(good, "\"b9d45861\"", "3117701217"),
       "p.vorn is damaged: \"codebook\".\"charactersCrc32\" should be a string in quotes"},
      {Replaced(good, ",\n    \"charactersCrc32\": \"b9d45861\"", ""),
       "p.vorn is damaged: \"codebook\".\"charactersCrc32\" is missing"},
      {Replaced(good, "\"training\": null", "\"training\": null, \"trainingCrc32\": \"00000000\""),
       "p.vorn is damaged: \"screens\"[0].\"trainingCrc32\" should not be there: \"screens\"[0].\"training\" is "
       "null"},
      {Replaced(VersionTwo(good), "\"version\": 2", "\"version\": 1"),
       "p.vorn is damaged: \"codebook\".\"charactersCrc32\" is not part of a version 1 project"},
      // Unknown keys in every object.
      {Replaced(good, "\"vertical\": -7", "\"vertical\": -7, \"zoom\": 2"),
       "p.vorn holds \"picture\".\"zoom\", which this version of the program does not know (was it written by a "
       "newer one?)"},
      {Replaced(good, "\"work\": true", "\"work\": true, \"palette\": null"),
       "p.vorn holds \"screens\"[0].\"palette\", which this version of the program does not know (was it written "
       "by a newer one?)"},
      // A NUL from a file is quoted as the file spells it, so no message stops short at it.
      {Replaced(good, "\"grid\": true", "\"gr\\u0000id\": true"),
       "p.vorn holds \"options\".\"gr\\u0000id\", which this version of the program does not know (was it "
       "written by a newer one?)"},
      {Replaced(good, "\"work\": true", "\"work\\u0000\": true"),
       "p.vorn holds \"screens\"[0].\"work\\u0000\", which this version of the program does not know (was it "
       "written by a newer one?)"},
      {Replaced(good, "\"dither\": \"atkinson\"", "\"dither\": \"atkinson\\u0000\""),
       "p.vorn holds \"options\".\"dither\" \"atkinson\\u0000\", which this version of the program does not know "
       "(was it written by a newer one?)"},
      {Replaced(good, "\"screen\": 3", "\"screen\": 3, \"a\\u0000\": 1, \"a\\u0000\": 2"),
       "p.vorn is damaged: line 10, column 32: the key \"a\\u0000\" appears twice"},
      {Replaced(good, "\xC3\xA9.png\"", "\xC3\xA9.png\\u0000.txt\""),
       "p.vorn is damaged: \"picture\".\"path\" holds \\u0000, which no file name can hold"},
      // Bytes that are not UTF-8, in a value and in a key; the column counts the "\\" pairs as
      // two characters each and the path's é as one.
      {Replaced(good, "\xC3\xA9.png", "\xC3(.png"),
       "p.vorn is damaged: line 19, column 38: a string holding bytes that are not UTF-8"},
      {Replaced(good, "\"grid\"", "\"gr\xFFid\""),
       "p.vorn is damaged: line 9, column 8: a string holding bytes that are not UTF-8"},
      {Replaced(good, "\"codebook\"", "\"codebok\""),
       "p.vorn holds \"codebok\", which this version of the program does not know (was it written by a newer one?)"},
      {Replaced(good, "\"grid\": true", "\"grid\": true, \"fit\": 1"),
       "p.vorn holds \"options\".\"fit\", which this version of the program does not know (was it written by a "
       "newer one?)"},
      {Replaced(good, "\"dither\": \"atkinson\"", "\"dither\": \"spiral\""),
       "p.vorn holds \"options\".\"dither\" \"spiral\", which this version of the program does not know (was it "
       "written by a newer one?)"},
      {Replaced(good, "\"grid\": true", "\"grid\": \"yes\""),
       "p.vorn is damaged: \"options\".\"grid\" should be true or false"},
      {Replaced(good, "\"screen\": 3", "\"screen\": 64"),
       "p.vorn is damaged: \"options\".\"screen\" should be a whole number from 0 to 63"},
      {Replaced(good, "\"screen\": 3", "\"screen\": 3.0"),
       "p.vorn is damaged: \"options\".\"screen\" should be a whole number from 0 to 63"},
      {Replaced(good, "\"gamma\": 1.75", "\"gamma\": 5.5"),
       "p.vorn is damaged: \"options\".\"gamma\" should be a number from 0.2 to 5"},
      {Replaced(good, "\"gamma\": 1.75", "\"gamma\": \"1\""),
       "p.vorn is damaged: \"options\".\"gamma\" should be a number from 0.2 to 5"},
      {Replaced(good, "\"ditherStrength\": 37", "\"ditherStrength\": 101"),
       "p.vorn is damaged: \"options\".\"ditherStrength\" should be a whole number from 0 to 100"},
      {Replaced(good, "\"frame\": \"fill\"", "\"frame\": \"stretch\""),
       "p.vorn holds \"options\".\"frame\" \"stretch\", which this version of the program does not know (was it "
       "written by a newer one?)"},
      {Replaced(good, "\"screen\": 3", "\"screen\": 3, \"grid\": false"),
       "p.vorn is damaged: line 10, column 18: the key \"grid\" appears twice"},
      {Replaced(good, "\"cursor\": 70", "\"cursor\": 257"),
       "p.vorn is damaged: \"codebook\".\"cursor\" should be a whole number from 0 to 256"},
      {Replaced(good, "\"characters\": \"A", "\"characters\": \"*"),
       "p.vorn is damaged: \"codebook\".\"characters\" is not valid base64"},
      {Replaced(good, "\"characters\": \"AwoRGB", "\"characters\": \"GB"),
       "p.vorn is damaged: \"codebook\".\"characters\" holds 2045 bytes, a character set holds 2048"},
      {Replaced(good, "\"characters\"", "\"glyphs\""),
       "p.vorn holds \"codebook\".\"glyphs\", which this version of the program does not know (was it written by "
       "a newer one?)"},
      {Replaced(good, "\"processed\": true,", ""), "p.vorn is damaged: \"processed\" is missing"},
      {Replaced(good, "[0, 9, 255]", "[9, 0]"),
       "p.vorn is damaged: \"codebook\".\"locked\" should list each slot once, in ascending order"},
      {Replaced(good, "[0, 9, 255]", "[9, 9]"),
       "p.vorn is damaged: \"codebook\".\"locked\" should list each slot once, in ascending order"},
      {Replaced(good, "[0, 9, 255]", "[0, 9, 256]"),
       "p.vorn is damaged: \"codebook\".\"locked\" item should be a whole number from 0 to 255"},
      {Replaced(good, "\"locked\": [0, 9, 255]", "\"locked\": 0"),
       "p.vorn is damaged: \"codebook\".\"locked\" should be an array of slot numbers"},
      {Replaced(good, "\"training\": \"Gxsb", "\"training\": \""),
       "p.vorn is damaged: \"screens\"[3].\"training\" holds 7997 bytes, a training record holds 8000"},
      {Replaced(good, "\"training\": null", "\"training\": false"),
       "p.vorn is damaged: \"screens\"[0].\"training\" should be a string in quotes"},
      {Replaced(good, "\",\n      \"training\": null", "\""),
       "p.vorn is damaged: \"screens\"[0].\"training\" is missing"},
      {Replaced(good, cells3, cells3.substr(0, 10) + cells3.substr(14)),
       "p.vorn is damaged: \"screens\"[1].\"cells\" holds 997 bytes, a screen holds 1000"},
      {Replaced(good, "\"work\": true", "\"work\": 1"),
       "p.vorn is damaged: \"screens\"[0].\"work\" should be true or false"},
      {Replaced(good, "\"screens\": [\n    {", "\"screens\": [\n    {\"work\": false, \"cells\": \"\"}, {"),
       "p.vorn is damaged: \"screens\" holds 65 screens, a project holds 64"},
      {Replaced(good, "\"horizontal\": -40", "\"horizontal\": 1"),
       "p.vorn is damaged: \"picture\".\"horizontal\" should be a whole number from -2147483648 to 0"},
      {Replaced(good, "\"path\": \"/pictures/a \\\"b\\\" \\\\ c\\n\xC3\xA9.png\"", "\"path\": \"\""),
       "p.vorn is damaged: \"picture\".\"path\" is empty"},
      {"{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}",
       "p.vorn is damaged: line 1, column 37: nested more than 32 deep"},
  };
  // Compares whole messages and goes on after a mismatch, so one run lists the cases that differ.
  // The text is cut to 200 characters, as a whole project would bury the report.
  for (const Case& c : cases) EXPECT_EQ(FailureOf(c.text), c.message) << c.text.substr(0, 200);
}

TEST(ProjectFile, OpeningRefusesAFileTooLargeBeforeReadingIt) {
  ScratchFolder folder;
  const std::string path = folder / "big.vorn";
  WriteBytes(path, {'{'});
  // Extends the one byte to just over the limit without writing the rest. A brace followed by zero
  // bytes is no JSON either, so getting the message about size shows that the size is looked at
  // first.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxProjectBytes) + 1), 0);
  try {
    OpenProjectFile(path);
    // Reached only when nothing was thrown; without it a file that opens would let the test pass
    // unnoticed.
    ADD_FAILURE() << "opened";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), path + " is not a project file: it is larger than 16 MB");
  }
  try {
    OpenProjectFile(folder / "none.vorn");
    ADD_FAILURE() << "opened";
  } catch (const Failure& failure) {
    // A file that cannot be read is told apart from one that is no project, and the message ends
    // in the system's own reason.
    EXPECT_EQ(std::string(failure.what()), "Cannot read " + (folder / "none.vorn") + ": No such file or directory");
  }
}

TEST(Crc32, GivesThePublishedCheckValues) {
  // The catalogue's check value for CRC-32 (ISO-HDLC) is that of "123456789"; the others
  // as zlib's crc32() gives them.
  const std::pair<std::string, std::uint32_t> vectors[] = {
      {"123456789", 0xCBF43926u},
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& [text, crc] : vectors)
    EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), crc) << text;
  const Bytes zeros(1000, 0);
  // The same value stands in the layout test as the checksum of an empty screen, so the two have
  // to change together.
  EXPECT_EQ(Crc32(zeros.data(), zeros.size()), 0x060B1780u);
  EXPECT_EQ(Crc32Text(0xCBF43926u), "cbf43926");
  // Small values are padded with zeros to 8 digits. The project reader refuses a checksum of 7
  // digits or one in upper case, so this spelling is part of the format.
  EXPECT_EQ(Crc32Text(0x0000000Au), "0000000a");
  EXPECT_EQ(Crc32Text(0xFFFFFFFFu), "ffffffff");
}

TEST(Base64, MatchesTheStandardsVectorsAndRefusesOtherSpellings) {
  // RFC 4648, section 10.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    const Bytes bytes(plain.begin(), plain.end());
    // For the first pair the length is 0 and data() may be a null pointer; the result must be the
    // empty text.
    EXPECT_EQ(EncodeBase64(bytes.data(), bytes.size()), encoded);
    EXPECT_EQ(DecodeBase64(encoded), bytes) << encoded;
  }
  // FB FF BF splits into 62, 63, 62, 63, the two values whose characters are neither letters nor
  // digits, so this tells the standard alphabet from the one made for web addresses.
  const Bytes high = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(EncodeBase64(high.data(), high.size()), "+/+/");
  // Most of these break the grouping or the padding, or hold a foreign character. "Zh==" and
  // "Zm9=" are subtler: the bits left over after the last byte are not zero, so they would decode
  // to the same bytes as "Zg==" and "Zm8=". Refusing them leaves one spelling for given bytes.
  for (const char* bad : {"Zg=", "Zh==", "Zm9=", "Z===", "====", "Zm9v!A==", "Zg==Zg==", "Zm=v", "Zm9v\n"})
    EXPECT_FALSE(DecodeBase64(bad).has_value()) << bad;
}

TEST(Json, ReadsEscapesAndWholeNumbersAndRefusesTheRest) {
  const JsonValue value =
      ParseJson(" {\"a\": [\"\\u00e9\\ud83d\\ude00\\n\\/\", -9223372036854775808, 0, null, 2.5e-1, 1E2, -0.0]} ");
  ASSERT_EQ(value.kind, JsonValue::Kind::Object);
  const JsonValue& a = *value.Find("a");
  // The indexes below reach 6, so the test has to stop here if the array is shorter.
  ASSERT_EQ(a.items.size(), 7u);
  EXPECT_EQ(a.items[4].kind, JsonValue::Kind::Real);
  EXPECT_EQ(a.items[4].real, 0.25);
  EXPECT_EQ(a.items[5].real, 100.0);
  // The pair d83d de00 joins into one character, U+1F600, in four bytes of UTF-8. The escaped
  // slash is read as a plain one and is written without its backslash below.
  EXPECT_EQ(a.items[0].text, "\xC3\xA9\xF0\x9F\x98\x80\n/");
  // The lowest whole number has no positive counterpart in 64 bits: 9223372036854775808 without
  // the sign is the first refused case below. A parser that reads the digits first and negates
  // afterwards would fail here.
  EXPECT_EQ(a.items[1].integer, INT64_MIN);
  EXPECT_EQ(a.items[3].kind, JsonValue::Kind::Null);
  // Reals keep a decimal point even when they are whole, so 1E2 comes out as 100.0 and is read as
  // a real again; the project reader refuses 3.0 where it wants a whole number. The sign of -0.0
  // is kept too.
  EXPECT_EQ(WriteJson(value),
            "{\n  \"a\": [\"\xC3\xA9\xF0\x9F\x98\x80\\n/\", -9223372036854775808, 0, null, 0.25, 100.0, -0.0]\n}\n");
  // Columns count characters from 1, and what they point at depends on the fault: the start of a
  // number, the second of two equal keys, the place just after a lone surrogate's escape. In
  // "{\"a\": 1, \"b\": 2, \"a\": 3}" 17 characters come before the second "a", hence column 18.
  const std::pair<const char*, const char*> bad[] = {
      {"9223372036854775808", "line 1, column 1: a number out of range"},
      {"[-92233720368547758080]", "line 1, column 2: a number out of range"},
      {"1e400", "line 1, column 1: a number out of range"},
      {"1.", "line 1, column 3: expected a digit after '.' (the text ends there)"},
      {"1e+", "line 1, column 4: expected a digit in the exponent (the text ends there)"},
      {".5", "line 1, column 1: expected a value"},
      {"01", "line 1, column 1: a number with a leading zero"},
      {"\"\\ud800\"", "line 1, column 8: a high surrogate without its low half"},
      {"\"\\udc00\"", "line 1, column 8: a \\u escape of a lone low surrogate"},
      {"\"\\udc7f\"", "line 1, column 8: a \\u escape of a lone low surrogate"},
      {"\"\\x\"", "line 1, column 3: an unknown escape"},
      {"\"a\tb\"", "line 1, column 3: a control character inside a string"},
      {"{\"a\" 1}", "line 1, column 6: expected ':'"},
      {"[1 2]", "line 1, column 4: expected ',' or ']'"},
      {"{\"a\": 1,}", "line 1, column 9: expected a key in quotes"},
      {"tru", "line 1, column 1: expected a value"},
      {"\n\n  -", "line 3, column 4: expected a value (the text ends there)"},
      {"{\"a\": 1, \"b\": 2, \"a\": 3}", "line 1, column 18: the key \"a\" appears twice"},
      {"{\"\\u0000\": 1, \"\\u0000\": 2}", "line 1, column 15: the key \"\\u0000\" appears twice"},
      {"{\"\\n\\\"\": 1, \"\\n\\\"\": 2}", "line 1, column 13: the key \"\\n\\\"\" appears twice"},
      // Bytes that are not UTF-8: a continuation byte alone, lead bytes that never occur,
      // overlong forms, surrogates, beyond U+10FFFF, a sequence cut by the next character.
      {"\"\x80\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"ab\xBF\"", "line 1, column 4: a string holding bytes that are not UTF-8"},
      {"\"\xC0\x80\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xC1\xBF\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xE0\x9F\xBF\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xED\xA0\x80\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xED\xBF\xBF\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xF0\x8F\xBF\xBF\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xF4\x90\x80\x80\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xF5\x80\x80\x80\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xFE\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xFF\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xC3\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xE2\x82z\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"\"\xF0\x9F\x98\xC3\xA9\"", "line 1, column 2: a string holding bytes that are not UTF-8"},
      {"[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\", \"\x80\"]",
       "line 1, column 10: a string holding bytes that are not UTF-8"},  // é, € and 😀 one column each
      // Cut inside a character: the end is one column on from where that character starts.
      {"\"\xF0\x9F\x98", "line 1, column 3: a string without its closing quote (the text ends there)"},
  };
  // The first and last character of each length of UTF-8 pass through as they are.
  const std::string edges =
      "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
  EXPECT_EQ(ParseJson("\"" + edges + "\"").text, edges);
  // The same eight characters spelled as escapes; the last two, U+10000 and U+10FFFF, need a
  // surrogate pair each. Both spellings must give the same bytes.
  EXPECT_EQ(ParseJson("\"\\u0080\\u07ff\\u0800\\ud7ff\\ue000\\uffff\\ud800\\udc00\\udbff\\udfff\"").text, edges);
  // The length is given because the text holds a NUL, at which a string made from the bare literal
  // would end.
  EXPECT_EQ(JsonQuoted(std::string("a\0\x1F\"\\\n\xC3\xA9", 8)), "\"a\\u0000\\u001f\\\"\\\\\\n\xC3\xA9\"");
  std::string many = "[0";
  // "[0" and 65534 times ",0" make 65535 items; with the array itself that is exactly the limit,
  // which is still accepted.
  for (int i = 0; i < 65534; ++i) many += ",0";
  EXPECT_EQ(ParseJson(many + "]").items.size(), 65535u);  // the array and its items: 65536 values
  try {
    ParseJson(many + ",0]");
    ADD_FAILURE() << "65537 values read";
  } catch (const JsonError& error) {
    // The text before the addition is 2 + 2 x 65534 = 131070 characters long. The comma takes
    // column 131071, so the value that is one too many stands at 131072.
    EXPECT_EQ(std::string(error.what()), "line 1, column 131072: more than 65536 values");
  }
  for (const auto& [text, message] : bad) {
    try {
      ParseJson(text);
      ADD_FAILURE() << text;
    } catch (const JsonError& error) {
      EXPECT_EQ(std::string(error.what()), message) << text;
    }
  }
}

// A file name may hold bytes that are no UTF-8 (a Latin-1 name, a cut sequence): each such
// byte B is written as the escape \udcBB and read back as B; UTF-8 passes as it is.
TEST(Json, BytesThatAreNoUtf8AreEscapedAndReadBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xE9.png", "\"caf\\udce9.png\""},
      {"\x80", "\"\\udc80\""},
      {"\xE2\x82z", "\"\\udce2\\udc82z\""},
      {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},                   // a surrogate, encoded
      {"\xC3\xA9\xFF\xE2\x82\xAC", "\"\xC3\xA9\\udcff\xE2\x82\xAC\""},  // é and € stay
      {"\xF0\x9F\x98", "\"\\udcf0\\udc9f\\udc98\""},                   // cut at the end
  };
  for (const auto& [bytes, spelled] : cases) {
    EXPECT_EQ(JsonQuoted(bytes), spelled);
    // The escape is the only way back for such bytes: standing raw inside a string they are
    // refused, so a name written as it is would give a file that does not open.
    EXPECT_EQ(ParseJson(spelled).text, bytes) << spelled;
  }
}

// A project whose picture's name is no UTF-8 opens again, with the same names.
TEST(ProjectFile, PathsThatAreNoUtf8AreReadBackAsTheyWere) {
  Project p = SampleProject();
  p.picture->path = "/pictures/caf\xE9.png";
  // FF and FE occur nowhere in UTF-8. This covers the second place where a project holds a path,
  // the source of a screen.
  p.sources[3]->path = "/pictures/\xFF\xFE.gif";
  const std::string written = WriteProject(p);
  EXPECT_NE(written.find("\"path\": \"/pictures/caf\\udce9.png\""), std::string::npos);
  const Project read = ReadProject(written, "p.vorn");
  EXPECT_EQ(read.picture->path, p.picture->path);
  EXPECT_EQ(read.sources[3]->path, p.sources[3]->path);
  // The bytes read back must be escaped in the same way again, or a project would change by being
  // opened and saved.
  EXPECT_EQ(WriteProject(read), written);
}

TEST(Json, WritesFixedDecimalsAndOneLineValues) {
  JsonValue inner = JsonValue::Array();
  inner.items.push_back(JsonValue::Object().Add("x", JsonValue::Integer(1)).OnOneLine());
  // An empty object has to come out as {} and not as braces with a gap or a line between them.
  inner.items.push_back(JsonValue::Object().OnOneLine());
  JsonValue list = JsonValue::Array();
  // Fixed takes a whole number and a count of decimals: 1000 with 3 is 1.000, with its zeros kept,
  // and -5 with 3 is -0.005, where the sign must survive although the whole part is 0.
  list.items.push_back(JsonValue::Object()
                           .Add("mean", JsonValue::Fixed(1000, 3))
                           .Add("cells", std::move(inner))
                           .Add("small", JsonValue::Fixed(-5, 3))
                           .OnOneLine());
  // A second item shows that the outer list still puts its items on lines of their own, although
  // the items themselves are written in one line.
  list.items.push_back(JsonValue::Object().Add("half", JsonValue::Fixed(5, 1)).OnOneLine());
  JsonValue document = JsonValue::Object();
  document.Add("list", std::move(list));
  const std::string text = WriteJson(document);
  // The inner array follows the one-line object that holds it and stays on that line, while the
  // document and its list are broken and indented as usual.
  EXPECT_EQ(text,
            "{\n"
            "  \"list\": [\n"
            "    {\"mean\": 1.000, \"cells\": [{\"x\": 1}, {}], \"small\": -0.005},\n"
            "    {\"half\": 0.5}\n"
            "  ]\n"
            "}\n");
  const JsonValue read = ParseJson(text);
  // The fixed decimals are a matter of spelling only: 1.000 is read as the real 1.0.
  EXPECT_EQ(read.Find("list")->items[0].Find("mean")->real, 1.0);
  EXPECT_EQ(read.Find("list")->items[0].Find("small")->real, -0.005);
}

}  // namespace
