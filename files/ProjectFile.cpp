#include "ProjectFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <span>

#include "Base64.h"
#include "Cell.h"
#include "Crc32.h"
#include "Failure.h"
#include "FileAccess.h"
#include "Json.h"
#include "SafeSave.h"

namespace {

constexpr char kFormat[] = "vorn-project";
// From this version on, every binary part has the CRC-32 of its bytes beside it.
constexpr int kChecksumsSince = 2;
// From this version on, each screen holds its source (or null).
constexpr int kSourcesSince = 3;
// From this version on, each screen holds its picture's greys (or null).
constexpr int kGreysSince = 4;

std::string Quoted(const std::string& key) { return JsonQuoted(key); }
std::string Inside(const std::string& where, const std::string& key) {
  return where.empty() ? Quoted(key) : where + "." + Quoted(key);
}
std::string ChecksumKey(const char* key) { return std::string(key) + "Crc32"; }

// Walks a parsed document of the given version, refusing with a message that names the
// file and the part.
class Reading {
 public:
  explicit Reading(const std::string& name) : name_(name) {}

  int version = kProjectVersion;

  [[noreturn]] void Damaged(const std::string& reason) const { throw Failure(name_ + " is damaged: " + reason); }

  const JsonValue& Member(const JsonValue& object, const char* key, const std::string& where) const {
    const JsonValue* value = object.Find(key);
    if (!value) Damaged(Inside(where, key) + " is missing");
    return *value;
  }
  // Unknown keys are refused rather than dropped: they would be lost on the next save.
  void OnlyKnown(const JsonValue& object, std::initializer_list<const char*> keys, const std::string& where) const {
    for (const auto& member : object.members) {
      bool known = false;
      for (const char* key : keys) known = known || member.first == key;
      if (!known) Unknown(Inside(where, member.first));
    }
  }
  [[noreturn]] void Unknown(const std::string& part) const {
    throw Failure(name_ + " holds " + part +
                  ", which this version of the program does not know (was it written by a newer one?)");
  }
  void Need(const JsonValue& value, JsonValue::Kind kind, const std::string& where, const char* what) const {
    if (value.kind != kind) Damaged(where + " should be " + what);
  }
  bool Boolean(const JsonValue& value, const std::string& where) const {
    Need(value, JsonValue::Kind::Boolean, where, "true or false");
    return value.boolean;
  }
  int Integer(const JsonValue& value, const std::string& where, int minimum, int maximum) const {
    const std::string range = "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
    Need(value, JsonValue::Kind::Integer, where, range.c_str());
    if (value.integer < minimum || value.integer > maximum) Damaged(where + " should be " + range);
    return static_cast<int>(value.integer);
  }
  const std::string& Text(const JsonValue& value, const std::string& where) const {
    Need(value, JsonValue::Kind::String, where, "a string in quotes");
    return value.text;
  }
  std::vector<std::uint8_t> Bytes(const JsonValue& value, const std::string& where, std::size_t size,
                                  const char* what) const {
    auto bytes = DecodeBase64(Text(value, where));
    if (!bytes) Damaged(where + " is not valid base64");
    if (bytes->size() != size)
      Damaged(where + " holds " + std::to_string(bytes->size()) + " bytes, " + what + " holds " + std::to_string(size));
    return std::move(*bytes);
  }

 private:
  const std::string& name_;
};

// How an option's or a part's value may read: any value of its type, whole numbers or
// reals in a range, or one of the names of an enumeration's values (its NameTable).
struct Free {};
struct Whole {
  int low, high;
};
struct Decimal {
  double low, high;
};
// A file name: not empty, and without the NUL that would end it early.
struct PathName {};
// Slot numbers, each once, ascending (so that each set of slots has one spelling).
struct SlotList {};
// Bytes of a fixed size in base64, or null where that is allowed (an empty field); from
// kChecksumsSince on, the CRC-32 of the bytes beside it under ChecksumKey, or nothing for null.
// A part with a first version (since) is only in files of that version on; older ones leave
// it empty.
struct Binary {
  std::size_t size;
  const char* what;  // "a screen": for "… holds 997 bytes, a screen holds 1000"
  bool nullable = false;
  int since = 1;
};
// A screen's source: null, or an object of the parts ForEachSourcePart visits; only in files
// of version kSourcesSince on (older ones leave every screen without one).
struct SourceRule {};

// Every option in file order, each handed to visit as (key, field, rule). A new option
// is one more line; a key missing from a file leaves the field at its start value.
template <typename Options, typename Visit>
void ForEachOption(Options& o, Visit&& visit) {
  visit("dither", o.dither, kDitherNames);
  visit("ditherStrength", o.ditherStrength, Whole{0, kFullStrength});
  visit("additive", o.additive, Free{});
  visit("threshold", o.threshold, Free{});
  visit("grid", o.grid, Free{});
  visit("screen", o.screen, Whole{0, kScreens - 1});
  visit("frame", o.frame, kFrameNames);
  visit("brightness", o.tone.brightness, Whole{-kToneLimit, kToneLimit});
  visit("contrast", o.tone.contrast, Whole{-kToneLimit, kToneLimit});
  visit("gamma", o.tone.gamma, Decimal{kMinGamma, kMaxGamma});
  visit("autoLevels", o.tone.autoLevels, Free{});
  visit("match", o.match, kMatchingNames);
}

// The parts of the picture, the codebook and each screen, in file order, in the same
// way; every part must be there. A part that only files of a later version hold gets
// its first version in its rule, as a binary part's checksum has.
template <typename Picture, typename Visit>
void ForEachPicturePart(Picture& picture, Visit&& visit) {
  visit("path", picture.path, PathName{});
  visit("horizontal", picture.horizontal, Whole{INT_MIN, 0});
  visit("vertical", picture.vertical, Whole{INT_MIN, 0});
}

template <typename P, typename Visit>
void ForEachCodebookPart(P& project, Visit&& visit) {
  visit("characters", project.charset, Binary{kCharsetBytes, "a character set"});
  visit("cursor", project.cursor, Whole{0, kSlots});
  visit("locked", project.locked, SlotList{});
}

template <typename Source, typename Visit>
void ForEachSourcePart(Source& source, Visit&& visit) {
  visit("path", source.path, PathName{});
  visit("gifFrame", source.gifFrame, Whole{0, kScreens - 1});
  visit("horizontal", source.horizontal, Whole{INT_MIN, 0});
  visit("vertical", source.vertical, Whole{INT_MIN, 0});
  visit("frame", source.frame, kFrameNames);
  visit("brightness", source.tone.brightness, Whole{-kToneLimit, kToneLimit});
  visit("contrast", source.tone.contrast, Whole{-kToneLimit, kToneLimit});
  visit("gamma", source.tone.gamma, Decimal{kMinGamma, kMaxGamma});
  visit("autoLevels", source.tone.autoLevels, Free{});
  visit("dither", source.dither, kDitherNames);
  visit("ditherStrength", source.ditherStrength, Whole{0, kFullStrength});
  visit("additive", source.additive, Free{});
  visit("threshold", source.threshold, Free{});
  visit("grid", source.grid, Free{});
  visit("match", source.match, kMatchingNames);
}

template <typename P, typename Visit>
void ForEachScreenPart(P& project, int n, Visit&& visit) {
  visit("work", project.work[n], Free{});
  visit("cells", std::span(project.screens).subspan(kCellsPerScreen * n, kCellsPerScreen),
        Binary{kCellsPerScreen, "a screen"});
  visit("training", project.training[n], Binary{kTrainingBytes, "a training record", true});
  visit("source", project.sources[n], SourceRule{});
  visit("greys", project.greys[n], Binary{kGreysBytes, "a screen's greys", true, kGreysSince});
}

JsonValue OptionValue(bool value, Free) { return JsonValue::Boolean(value); }
JsonValue OptionValue(const std::string& value, Free) { return JsonValue::String(value); }
JsonValue OptionValue(const std::string& value, PathName) { return JsonValue::String(value); }
JsonValue OptionValue(int value, Whole) { return JsonValue::Integer(value); }
JsonValue OptionValue(double value, Decimal) { return JsonValue::Real(value); }
template <typename Enum, std::size_t N>
JsonValue OptionValue(Enum value, const NameTable<Enum, N>& names) {
  return JsonValue::String(std::string(names[value]));
}
JsonValue OptionValue(const std::array<bool, kSlots>& locked, SlotList) {
  JsonValue list = JsonValue::Array();
  for (int slot = 0; slot < kSlots; ++slot)
    if (locked[slot]) list.items.push_back(JsonValue::Integer(slot));
  return list;
}

void ReadOption(const Reading& r, const JsonValue& v, const std::string& where, bool& field, Free) {
  field = r.Boolean(v, where);
}
void ReadOption(const Reading& r, const JsonValue& v, const std::string& where, std::string& field, Free) {
  field = r.Text(v, where);
}
void ReadOption(const Reading& r, const JsonValue& v, const std::string& where, int& field, Whole rule) {
  field = r.Integer(v, where, rule.low, rule.high);
}
void ReadOption(const Reading& r, const JsonValue& v, const std::string& where, double& field, Decimal rule) {
  char range[64];
  std::snprintf(range, sizeof range, "a number from %g to %g", rule.low, rule.high);
  const double value = v.kind == JsonValue::Kind::Integer ? static_cast<double>(v.integer) : v.real;
  if ((v.kind != JsonValue::Kind::Real && v.kind != JsonValue::Kind::Integer) || !(value >= rule.low) ||
      !(value <= rule.high))
    r.Damaged(where + " should be " + std::string(range));
  field = value;
}
template <typename Enum, std::size_t N>
void ReadOption(const Reading& r, const JsonValue& v, const std::string& where, Enum& field,
                const NameTable<Enum, N>& names) {
  const std::string& name = r.Text(v, where);
  if (const auto value = names.Find(name)) {
    field = *value;
    return;
  }
  r.Unknown(where + " " + JsonQuoted(name));
}
void ReadOption(const Reading& r, const JsonValue& v, const std::string& where, std::string& field, PathName) {
  field = r.Text(v, where);
  if (field.empty()) r.Damaged(where + " is empty");
  // Opening would stop at the NUL and take another file.
  if (field.find('\0') != std::string::npos) r.Damaged(where + " holds \\u0000, which no file name can hold");
}
void ReadOption(const Reading& r, const JsonValue& v, const std::string& where, std::array<bool, kSlots>& field,
                SlotList) {
  r.Need(v, JsonValue::Kind::Array, where, "an array of slot numbers");
  int previous = -1;
  for (const JsonValue& item : v.items) {
    const int slot = r.Integer(item, where + " item", 0, kSlots - 1);
    if (slot <= previous) r.Damaged(where + " should list each slot once, in ascending order");
    field[slot] = true;
    previous = slot;
  }
}

// Whether a member named name belongs to the part key in a file of the given version.
template <typename Rule>
bool PartHolds(int, const char* key, const Rule&, const std::string& name) {
  return name == key;
}
bool PartHolds(int version, const char* key, const Binary& rule, const std::string& name) {
  return version >= rule.since && (name == key || (version >= kChecksumsSince && name == ChecksumKey(key)));
}
bool PartHolds(int version, const char* key, const SourceRule&, const std::string& name) {
  return version >= kSourcesSince && name == key;
}

template <typename Field, typename Rule>
void AddPart(JsonValue& object, const char* key, const Field& field, const Rule& rule) {
  object.Add(key, OptionValue(field, rule));
}
void AddPart(JsonValue& object, const char* key, std::span<const std::uint8_t> bytes, const Binary&) {
  if (bytes.empty()) {
    object.Add(key, JsonValue());
    return;
  }
  object.Add(key, JsonValue::String(EncodeBase64(bytes.data(), bytes.size())));
  object.Add(ChecksumKey(key), JsonValue::String(Crc32Text(Crc32(bytes.data(), bytes.size()))));
}
void AddPart(JsonValue& object, const char* key, const std::vector<std::uint8_t>& bytes, const Binary& rule) {
  AddPart(object, key, std::span<const std::uint8_t>(bytes), rule);
}

template <typename Table>
JsonValue PartsValue(Table table);
void AddPart(JsonValue& object, const char* key, const std::optional<ScreenSource>& source, const SourceRule&) {
  if (!source) {
    object.Add(key, JsonValue());
    return;
  }
  object.Add(key, PartsValue([&](auto&& visit) { ForEachSourcePart(*source, visit); }));
}

template <typename Field, typename Rule>
void ReadPart(const Reading& r, const JsonValue& object, const char* key, const std::string& where, Field&& field,
              const Rule& rule) {
  ReadOption(r, r.Member(object, key, where), Inside(where, key), field, rule);
}
// The bytes of a binary part, checked against its checksum; nothing for null.
std::vector<std::uint8_t> ReadBinary(const Reading& r, const JsonValue& object, const char* key,
                                     const std::string& where, const Binary& rule) {
  if (r.version < rule.since) return {};
  const std::string at = Inside(where, key);
  const std::string checksumAt = Inside(where, ChecksumKey(key));
  const JsonValue& value = r.Member(object, key, where);
  const bool checked = r.version >= kChecksumsSince;
  if (rule.nullable && value.kind == JsonValue::Kind::Null) {
    if (checked && object.Find(ChecksumKey(key))) r.Damaged(checksumAt + " should not be there: " + at + " is null");
    return {};
  }
  std::vector<std::uint8_t> bytes = r.Bytes(value, at, rule.size, rule.what);
  if (!checked) return bytes;
  const std::string& written = r.Text(r.Member(object, ChecksumKey(key).c_str(), where), checksumAt);
  if (written.size() != 8 || written.find_first_not_of("0123456789abcdef") != std::string::npos)
    r.Damaged(checksumAt + " should be 8 hexadecimal digits in lower case");
  const std::string actual = Crc32Text(Crc32(bytes.data(), bytes.size()));
  if (written != actual)
    r.Damaged(at + " does not match its CRC-32: the file gives " + written + ", its bytes give " + actual);
  return bytes;
}
void ReadPart(const Reading& r, const JsonValue& object, const char* key, const std::string& where,
              std::vector<std::uint8_t>& field, const Binary& rule) {
  field = ReadBinary(r, object, key, where, rule);
}
void ReadPart(const Reading& r, const JsonValue& object, const char* key, const std::string& where,
              std::span<std::uint8_t> field, const Binary& rule) {
  const std::vector<std::uint8_t> bytes = ReadBinary(r, object, key, where, rule);
  std::copy(bytes.begin(), bytes.end(), field.begin());
}

template <typename Table>
void ReadParts(const Reading& r, const JsonValue& object, const std::string& where, Table table);
void ReadPart(const Reading& r, const JsonValue& object, const char* key, const std::string& where,
              std::optional<ScreenSource>& field, const SourceRule&) {
  field.reset();
  if (r.version < kSourcesSince) return;
  const JsonValue& value = r.Member(object, key, where);
  if (value.kind == JsonValue::Kind::Null) return;
  const std::string at = Inside(where, key);
  r.Need(value, JsonValue::Kind::Object, at, "null or an object");
  ScreenSource source;
  ReadParts(r, value, at, [&](auto&& visit) { ForEachSourcePart(source, visit); });
  field = std::move(source);
}

// An object holding the parts a table visits, in its order.
template <typename Table>
JsonValue PartsValue(Table table) {
  JsonValue object = JsonValue::Object();
  table([&](const char* key, const auto& field, const auto& rule) { AddPart(object, key, field, rule); });
  return object;
}

// Refuses any member no part of the table holds in this file's version, then reads each
// part in the table's order.
template <typename Table>
void ReadParts(const Reading& r, const JsonValue& object, const std::string& where, Table table) {
  r.Need(object, JsonValue::Kind::Object, where, "an object");
  for (const auto& member : object.members) {
    const std::string& name = member.first;  // not a structured binding: clang 14 cannot capture one in a lambda
    const auto holds = [&](int version) {
      bool known = false;
      table([&](const char* key, auto&&, const auto& rule) { known = known || PartHolds(version, key, rule, name); });
      return known;
    };
    if (holds(r.version)) continue;
    if (!holds(kProjectVersion)) r.Unknown(Inside(where, name));
    r.Damaged(Inside(where, name) + " is not part of a version " + std::to_string(r.version) + " project");
  }
  table([&](const char* key, auto&& field, const auto& rule) {
    ReadPart(r, object, key, where, std::forward<decltype(field)>(field), rule);
  });
}

JsonValue OptionsValue(const ProjectOptions& options) {
  JsonValue object = JsonValue::Object();
  ForEachOption(options, [&](const char* key, const auto& field, const auto& rule) {
    object.Add(key, OptionValue(field, rule));
  });
  return object;
}

ProjectOptions ReadOptions(const Reading& r, const JsonValue& value) {
  const std::string where = Quoted("options");
  r.Need(value, JsonValue::Kind::Object, where, "an object");
  ProjectOptions options;
  for (const auto& entry : value.members) {
    const auto& key = entry.first;  // not a structured binding: clang 14 cannot capture one in a lambda
    const auto& member = entry.second;
    bool known = false;
    ForEachOption(options, [&](const char* name, auto& field, const auto& rule) {
      if (key != name) return;
      ReadOption(r, member, Inside(where, key), field, rule);
      known = true;
    });
    if (!known) r.Unknown(Inside(where, key));
  }
  return options;
}

JsonValue PictureValue(const std::optional<ProjectPicture>& picture) {
  if (!picture) return JsonValue();
  return PartsValue([&](auto&& visit) { ForEachPicturePart(*picture, visit); });
}

std::optional<ProjectPicture> ReadPicture(const Reading& r, const JsonValue& value) {
  if (value.kind == JsonValue::Kind::Null) return std::nullopt;
  const std::string where = Quoted("picture");
  r.Need(value, JsonValue::Kind::Object, where, "null or an object");
  ProjectPicture picture;
  ReadParts(r, value, where, [&](auto&& visit) { ForEachPicturePart(picture, visit); });
  return picture;
}

JsonValue ScreensValue(const Project& project) {
  JsonValue screens = JsonValue::Array();
  for (int n = 0; n < kScreens; ++n)
    screens.items.push_back(PartsValue([&](auto&& visit) { ForEachScreenPart(project, n, visit); }));
  return screens;
}

void ReadScreens(const Reading& r, const JsonValue& value, Project& project) {
  const std::string where = Quoted("screens");
  r.Need(value, JsonValue::Kind::Array, where, "an array of 64 screens");
  if (value.items.size() != kScreens)
    r.Damaged(where + " holds " + std::to_string(value.items.size()) + " screens, a project holds 64");
  for (int n = 0; n < kScreens; ++n)
    ReadParts(r, value.items[n], where + "[" + std::to_string(n) + "]",
              [&](auto&& visit) { ForEachScreenPart(project, n, visit); });
}

// The format and version come first, so that a newer file is named as such rather
// than as damaged.
int ReadFormat(const Reading& r, const JsonValue& document, const std::string& name) {
  const JsonValue* format = document.Find("format");
  if (document.kind != JsonValue::Kind::Object || !format || format->kind != JsonValue::Kind::String ||
      format->text != kFormat)
    throw Failure(name + " is not a project file (it has no \"format\": \"vorn-project\")");
  const JsonValue& version = r.Member(document, "version", "");
  if (version.kind == JsonValue::Kind::Integer && version.integer > kProjectVersion)
    throw Failure(name + " was written by a newer version of the program (project version " +
                  std::to_string(version.integer) + "); this one reads versions up to " +
                  std::to_string(kProjectVersion));
  return r.Integer(version, Quoted("version"), 1, kProjectVersion);
}

}  // namespace

std::vector<std::uint8_t> PackTraining(const ScreenCells& cells) {
  std::vector<std::uint8_t> packed(kTrainingBytes);
  for (int i = 0; i < kTrainingBytes; ++i)
    packed[i] = PackRow(&cells.cells[i / kCellHeight][kCellWidth * (i % kCellHeight)]);
  return packed;
}

void UnpackTraining(const std::vector<std::uint8_t>& packed, ScreenCells& cells) {
  for (int i = 0; i < kTrainingBytes; ++i)
    UnpackRow(packed[i], &cells.cells[i / kCellHeight][kCellWidth * (i % kCellHeight)]);
}

std::vector<std::uint8_t> PackGreys(const ScreenGreys& greys) {
  std::vector<std::uint8_t> packed(kGreysBytes);
  std::size_t at = 0;
  for (int y = 0; y < kViewHeight; ++y)
    for (int j = 0; j < kFatWidth; ++j) {
      const long doubled = std::lround(2 * std::clamp(greys.grey[y][j], 0.0f, 255.0f));
      packed[at++] = static_cast<std::uint8_t>(doubled & 0xFF);
      packed[at++] = static_cast<std::uint8_t>(doubled >> 8);
    }
  return packed;
}

void UnpackGreys(const std::vector<std::uint8_t>& packed, ScreenGreys& greys) {
  std::size_t at = 0;
  for (int y = 0; y < kViewHeight; ++y)
    for (int j = 0; j < kFatWidth; ++j, at += 2) {
      const int doubled = packed[at] | packed[at + 1] << 8;
      greys.grey[y][j] = std::min(doubled, 510) / 2.0f;  // more than 255 is no grey: the brightest
    }
}

std::string WriteProject(const Project& project) {
  JsonValue document = JsonValue::Object();
  document.Add("format", JsonValue::String(kFormat));
  document.Add("version", JsonValue::Integer(kProjectVersion));
  document.Add("options", OptionsValue(project.options));
  document.Add("picture", PictureValue(project.picture));
  document.Add("codebook", PartsValue([&](auto&& visit) { ForEachCodebookPart(project, visit); }));
  document.Add("processed", JsonValue::Boolean(project.processed));
  document.Add("screens", ScreensValue(project));
  return WriteJson(document);
}

Project ReadProject(std::string_view text, const std::string& name) {
  Reading r(name);
  JsonValue document;
  try {
    document = ParseJson(text);
  } catch (const JsonError& error) {
    // Text that does not even start like a JSON object is some other file.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '{')
      throw Failure(name + " is not a project file (it is not a JSON document)");
    r.Damaged(error.what());
  }
  r.version = ReadFormat(r, document, name);
  r.OnlyKnown(document, {"format", "version", "options", "picture", "codebook", "processed", "screens"}, "");
  Project project;
  project.options = ReadOptions(r, r.Member(document, "options", ""));
  project.picture = ReadPicture(r, r.Member(document, "picture", ""));
  ReadParts(r, r.Member(document, "codebook", ""), Quoted("codebook"),
            [&](auto&& visit) { ForEachCodebookPart(project, visit); });
  project.processed = r.Boolean(r.Member(document, "processed", ""), Quoted("processed"));
  ReadScreens(r, r.Member(document, "screens", ""), project);
  return project;
}

void SaveProjectFile(const Project& project, const std::string& path) {
  const std::string text = WriteProject(project);
  SaveFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Project OpenProjectFile(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFileStart(path, kMaxProjectBytes + 1);
  if (bytes.size() > kMaxProjectBytes)
    throw Failure(path + " is not a project file: it is larger than " + std::to_string(kMaxProjectBytes >> 20) + " MB");
  return ReadProject(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}
