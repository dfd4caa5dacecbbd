/*
 * Turns the character set and the chosen screens into one of five output forms, building the
 * complete output in memory before anything is saved. ExportWork refreshes the packed character
 * set, then has Blocks list the pieces to write, each a label with a pointer into the workspace.
 * The C and assembler forms print that list as text and the binary form joins its bytes. The PNG
 * and GIF forms pass over the list and draw from the workspace instead.
 */
#include "Exports.h"

#include <cstdio>
#include <filesystem>

#include "CharacterSheet.h"
#include "Charset.h"
#include "Failure.h"
#include "PngWriter.h"
#include "SafeSave.h"

namespace {

// A 1000-byte screen takes 63 lines: 62 full ones (992 bytes) and a last one of 8.
constexpr int kBytesPerLine = 16;

// Borrows its bytes from the workspace, so a block is good only while the workspace lives, and
// shows whatever the memory holds when it is read.
struct Block {
  std::string label;
  const std::uint8_t* data;
  int size;
};

// The character set is always block 0, which Sizes relies on. With the name "level", screen 12
// becomes "level_screen12".
std::vector<Block> Blocks(const Workspace& ws, const std::vector<int>& screens, const std::string& name) {
  std::vector<Block> blocks{{name + "_charset", ws.CharsetImage, kCharsetBytes}};
  for (const int n : screens)
    blocks.push_back({name + "_screen" + std::to_string(n), ws.ScreenBank + kScreenStride * n, kCellsPerScreen});
  return blocks;
}

// The one line that says what the file holds and how big each part is.
std::string Sizes(const std::vector<Block>& blocks) {
  // This text lands inside a C comment; labels built from ExportName hold just letters, digits and
  // '_', so they cannot end it early.
  std::string text = blocks[0].label + " 2048 bytes (256 characters of 8 rows, four 2-bit pixels a row)";
  if (blocks.size() > 1) {
    text += "; ";
    for (std::size_t i = 1; i < blocks.size(); ++i) text += (i > 1 ? ", " : "") + blocks[i].label;
    text += " 1000 bytes each (40 x 25 character numbers, row by row)";
  }
  return text;
}

// Every byte of a block as lines of up to 16 values: before + "0x1b, 0x00, ..." + after.
std::string ByteLines(const Block& block, const char* before, const char* format, const char* separator,
                      const char* after) {
  std::string text;
  // Room for the longest value the two callers ask for, "0x1b", and its terminating zero.
  char value[8];
  for (int i = 0; i < block.size; i += kBytesPerLine) {
    text += before;
    // The second bound stops the last line at the end of a block whose size is no multiple of 16.
    for (int k = i; k < i + kBytesPerLine && k < block.size; ++k) {
      std::snprintf(value, sizeof value, format, block.data[k]);
      text += (k > i ? separator : "") + std::string(value);
    }
    text += after;
  }
  return text;
}

std::string CHeader(const std::vector<Block>& blocks, const std::string& name) {
  std::string guard;
  // Only a to z change, whatever the locale: "level2" gives LEVEL2_H_INCLUDED.
  for (const char c : name) guard += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  guard += "_H_INCLUDED";
  std::string text = "/* " + Sizes(blocks) + " */\n#ifndef " + guard + "\n#define " + guard + "\n";
  for (const Block& block : blocks) {
    // Being static, the arrays can be included from several sources of one program without
    // clashing at link time.
    text += "\nstatic const unsigned char " + block.label + "[" + std::to_string(block.size) + "] = {\n";
    text += ByteLines(block, "    ", "0x%02x", ", ", ",\n");
    text += "};\n";
  }
  return text + "\n#endif\n";
}

std::string AsmSource(const std::vector<Block>& blocks) {
  std::string text = "; " + Sizes(blocks) + "\n";
  for (const Block& block : blocks) text += block.label + ":\n" + ByteLines(block, "    .byte ", "$%02x", ",", "\n");
  return text;
}

void Save(const std::string& path, const std::string& text) {
  SaveFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string PngStem(const std::string& path) {
  const std::size_t n = path.size();
  // Setting bit 0x20 folds capitals to small letters, so "Sheet.PNG" gives "Sheet"; the length
  // test comes first because the indexes count back from the end.
  const bool png = n >= 4 && path[n - 4] == '.' && (path[n - 3] | 0x20) == 'p' && (path[n - 2] | 0x20) == 'n' &&
                   (path[n - 1] | 0x20) == 'g';
  return png ? path.substr(0, n - 4) : path;
}

}  // namespace

// "maps/my-level.2.raw" gives "my_level_2", "2nd.raw" gives "vorn_2nd" and "_x.raw" gives
// "vorn_x". A letter stored as two UTF-8 bytes becomes two underscores.
std::string ExportName(const std::string& path) {
  if (path == "-") return "vorn";  // standard output has no name to take
  const std::string stem = std::filesystem::path(path).stem().string();
  std::string name;
  for (const char c : stem) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    name += keep ? c : '_';
  }
  // A leading '_' would make a name the C library reserves.
  if (name.empty() || name[0] == '_') return "vorn" + name;
  if (name[0] >= '0' && name[0] <= '9') name = "vorn_" + name;
  return name;
}

std::vector<std::string> ExportWork(Workspace& ws, const std::vector<int>& screens, ExportFormat format,
                                    const std::string& path, int frameDelayMs) {
  // Must run before any block is read, or the export would hold the character set as it was last
  // packed.
  EncodeCharset(ws);
  const std::vector<Block> blocks = Blocks(ws, screens, ExportName(path));
  switch (format) {
    case ExportFormat::C: Save(path, CHeader(blocks, ExportName(path))); break;
    case ExportFormat::Asm: Save(path, AsmSource(blocks)); break;
    case ExportFormat::Bin: {
      std::vector<std::uint8_t> bytes;
      // Nothing separates the parts: two screens give 2048 + 2 x 1000 = 4048 bytes, and the screen
      // numbers are not recorded.
      for (const Block& block : blocks) bytes.insert(bytes.end(), block.data, block.data + block.size);
      SaveFile(path, bytes.data(), bytes.size());
      break;
    }
    case ExportFormat::Png: {
      if (path == "-" && !screens.empty())
        throw Failure("the png export puts each screen in a file beside the sheet, so it needs a file name, not -");
      // Every picture is made, and then saved as one set: a failure or a kill while the files
      // are written leaves every old one.
      std::vector<std::string> written{path};
      std::vector<std::vector<std::uint8_t>> pictures{EncodePicturePng(DrawCharacterSheet(ws))};
      for (const int n : screens) {
        // "out.png" and screen 3 give "out-screen3.png".
        written.push_back(PngStem(path) + "-screen" + std::to_string(n) + ".png");
        pictures.push_back(EncodePicturePng(DrawScreenPicture(ws, n)));
      }
      std::vector<FileToSave> set;
      // Names and pictures were added in step, so index i pairs them. The bytes go by pointer, so
      // pictures must live until SaveFiles returns.
      for (std::size_t i = 0; i < written.size(); ++i) set.push_back({written[i], pictures[i].data(), pictures[i].size()});
      SaveFiles(set);
      // Returns here because this is the one form that can write more than one path.
      return written;
    }
    case ExportFormat::Gif: {
      if (screens.empty()) throw Failure("the gif export shows the screens that hold work, and none does yet");
      const std::vector<std::uint8_t> animation = EncodeScreensGif(ws, screens, frameDelayMs);
      SaveFile(path, animation.data(), animation.size());
      break;
    }
  }
  return {path};
}
