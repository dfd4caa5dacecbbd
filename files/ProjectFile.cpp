#include "ProjectFile.h"

#include <climits>
#include <cstdio>
#include <initializer_list>

#include "Base64.h"
#include "Cell.h"
#include "Failure.h"
#include "FileAccess.h"
#include "Json.h"
#include "SafeSave.h"

namespace {

constexpr char kFormat[] = "vorn-project";

std::string Quoted(const std::string& key) { return "\"" + key + "\""; }
std::string Inside(const std::string& where, const std::string& key) {
  return where.empty() ? Quoted(key) : where + "." + Quoted(key);
}

// Walks a parsed document, refusing with a message that names the file and the part.
class Reading {
 public:
  explicit Reading(const std::string& name) : name_(name) {}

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

// How an option's value may read: any value of its type, whole numbers or reals in a
// range, or one of the names of an enumeration's values (its NameTable).
struct Free {};
struct Whole {
  int low, high;
};
struct Decimal {
  double low, high;
};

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
}

JsonValue OptionValue(bool value, Free) { return JsonValue::Boolean(value); }
JsonValue OptionValue(const std::string& value, Free) { return JsonValue::String(value); }
JsonValue OptionValue(int value, Whole) { return JsonValue::Integer(value); }
JsonValue OptionValue(double value, Decimal) { return JsonValue::Real(value); }
template <typename Enum, std::size_t N>
JsonValue OptionValue(Enum value, const NameTable<Enum, N>& names) {
  return JsonValue::String(std::string(names[value]));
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
  r.Unknown(where + " \"" + name + "\"");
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
  JsonValue object = JsonValue::Object();
  object.Add("path", JsonValue::String(picture->path));
  object.Add("horizontal", JsonValue::Integer(picture->horizontal));
  object.Add("vertical", JsonValue::Integer(picture->vertical));
  return object;
}

std::optional<ProjectPicture> ReadPicture(const Reading& r, const JsonValue& value) {
  if (value.kind == JsonValue::Kind::Null) return std::nullopt;
  const std::string where = Quoted("picture");
  r.Need(value, JsonValue::Kind::Object, where, "null or an object");
  r.OnlyKnown(value, {"path", "horizontal", "vertical"}, where);
  ProjectPicture picture;
  picture.path = r.Text(r.Member(value, "path", where), Inside(where, "path"));
  if (picture.path.empty()) r.Damaged(Inside(where, "path") + " is empty");
  picture.horizontal = r.Integer(r.Member(value, "horizontal", where), Inside(where, "horizontal"), INT_MIN, 0);
  picture.vertical = r.Integer(r.Member(value, "vertical", where), Inside(where, "vertical"), INT_MIN, 0);
  return picture;
}

JsonValue ScreensValue(const Project& project) {
  JsonValue screens = JsonValue::Array();
  for (int n = 0; n < kScreens; ++n) {
    JsonValue screen = JsonValue::Object();
    screen.Add("work", JsonValue::Boolean(project.work[n]));
    screen.Add("cells", JsonValue::String(EncodeBase64(&project.screens[kCellsPerScreen * n], kCellsPerScreen)));
    const std::vector<std::uint8_t>& training = project.training[n];
    screen.Add("training",
               training.empty() ? JsonValue() : JsonValue::String(EncodeBase64(training.data(), training.size())));
    screens.items.push_back(std::move(screen));
  }
  return screens;
}

void ReadScreens(const Reading& r, const JsonValue& value, Project& project) {
  const std::string where = Quoted("screens");
  r.Need(value, JsonValue::Kind::Array, where, "an array of 64 screens");
  if (value.items.size() != kScreens)
    r.Damaged(where + " holds " + std::to_string(value.items.size()) + " screens, a project holds 64");
  for (int n = 0; n < kScreens; ++n) {
    const JsonValue& screen = value.items[n];
    const std::string at = where + "[" + std::to_string(n) + "]";
    r.Need(screen, JsonValue::Kind::Object, at, "an object");
    r.OnlyKnown(screen, {"work", "cells", "training"}, at);
    project.work[n] = r.Boolean(r.Member(screen, "work", at), Inside(at, "work"));
    const auto cells = r.Bytes(r.Member(screen, "cells", at), Inside(at, "cells"), kCellsPerScreen, "a screen");
    std::copy(cells.begin(), cells.end(), project.screens.begin() + kCellsPerScreen * n);
    const JsonValue& training = r.Member(screen, "training", at);
    if (training.kind != JsonValue::Kind::Null)
      project.training[n] = r.Bytes(training, Inside(at, "training"), kTrainingBytes, "a training record");
  }
}

void ReadCodebook(const Reading& r, const JsonValue& value, Project& project) {
  const std::string where = Quoted("codebook");
  r.Need(value, JsonValue::Kind::Object, where, "an object");
  r.OnlyKnown(value, {"characters", "cursor", "locked"}, where);
  project.charset =
      r.Bytes(r.Member(value, "characters", where), Inside(where, "characters"), kCharsetBytes, "a character set");
  project.cursor = r.Integer(r.Member(value, "cursor", where), Inside(where, "cursor"), 0, kSlots);
  // Ascending, so that each set of slots has one spelling.
  const std::string at = Inside(where, "locked");
  const JsonValue& locked = r.Member(value, "locked", where);
  r.Need(locked, JsonValue::Kind::Array, at, "an array of slot numbers");
  int previous = -1;
  for (const JsonValue& item : locked.items) {
    const int slot = r.Integer(item, at + " item", 0, kSlots - 1);
    if (slot <= previous) r.Damaged(at + " should list each slot once, in ascending order");
    project.locked[slot] = true;
    previous = slot;
  }
}

// The format and version come first, so that a newer file is named as such rather
// than as damaged.
void ReadFormat(const Reading& r, const JsonValue& document, const std::string& name) {
  const JsonValue* format = document.Find("format");
  if (document.kind != JsonValue::Kind::Object || !format || format->kind != JsonValue::Kind::String ||
      format->text != kFormat)
    throw Failure(name + " is not a project file (it has no \"format\": \"vorn-project\")");
  const JsonValue& version = r.Member(document, "version", "");
  if (version.kind == JsonValue::Kind::Integer && version.integer > kProjectVersion)
    throw Failure(name + " was written by a newer version of the program (project version " +
                  std::to_string(version.integer) + "); this one reads version " + std::to_string(kProjectVersion));
  r.Integer(version, Quoted("version"), 1, kProjectVersion);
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

std::string WriteProject(const Project& project) {
  JsonValue document = JsonValue::Object();
  document.Add("format", JsonValue::String(kFormat));
  document.Add("version", JsonValue::Integer(kProjectVersion));
  document.Add("options", OptionsValue(project.options));
  document.Add("picture", PictureValue(project.picture));
  JsonValue codebook = JsonValue::Object();
  codebook.Add("characters", JsonValue::String(EncodeBase64(project.charset.data(), project.charset.size())));
  codebook.Add("cursor", JsonValue::Integer(project.cursor));
  JsonValue locked = JsonValue::Array();
  for (int slot = 0; slot < kSlots; ++slot)
    if (project.locked[slot]) locked.items.push_back(JsonValue::Integer(slot));
  codebook.Add("locked", std::move(locked));
  document.Add("codebook", std::move(codebook));
  document.Add("processed", JsonValue::Boolean(project.processed));
  document.Add("screens", ScreensValue(project));
  return WriteJson(document);
}

Project ReadProject(std::string_view text, const std::string& name) {
  const Reading r(name);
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
  ReadFormat(r, document, name);
  r.OnlyKnown(document, {"format", "version", "options", "picture", "codebook", "processed", "screens"}, "");
  Project project;
  project.options = ReadOptions(r, r.Member(document, "options", ""));
  project.picture = ReadPicture(r, r.Member(document, "picture", ""));
  ReadCodebook(r, r.Member(document, "codebook", ""), project);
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
