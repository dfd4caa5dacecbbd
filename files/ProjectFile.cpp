#include "ProjectFile.h"

#include <climits>
#include <initializer_list>

#include "Base64.h"
#include "Failure.h"
#include "FileAccess.h"
#include "Json.h"
#include "SafeSave.h"

namespace {

constexpr char kFormat[] = "vorn-project";

struct DitherName {
  DitherMode mode;
  const char* name;
};
constexpr DitherName kDitherNames[] = {{DitherMode::None, "none"}, {DitherMode::Ordered, "ordered"}};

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

// One entry per option: how it is written and read. A new option is one more entry.
struct OptionField {
  const char* key;
  JsonValue (*write)(const ProjectOptions&);
  void (*read)(const Reading&, const JsonValue&, const std::string& where, ProjectOptions&);
};

const OptionField kOptionFields[] = {
    {"dither",
     [](const ProjectOptions& o) {
       for (const DitherName& d : kDitherNames)
         if (d.mode == o.dither) return JsonValue::String(d.name);
       return JsonValue::String("none");
     },
     [](const Reading& r, const JsonValue& v, const std::string& where, ProjectOptions& o) {
       const std::string& name = r.Text(v, where);
       for (const DitherName& d : kDitherNames)
         if (name == d.name) {
           o.dither = d.mode;
           return;
         }
       r.Unknown(where + " \"" + name + "\"");
     }},
    {"additive", [](const ProjectOptions& o) { return JsonValue::Boolean(o.additive); },
     [](const Reading& r, const JsonValue& v, const std::string& where, ProjectOptions& o) {
       o.additive = r.Boolean(v, where);
     }},
    {"threshold", [](const ProjectOptions& o) { return JsonValue::String(o.threshold); },
     [](const Reading& r, const JsonValue& v, const std::string& where, ProjectOptions& o) {
       o.threshold = r.Text(v, where);
     }},
    {"grid", [](const ProjectOptions& o) { return JsonValue::Boolean(o.grid); },
     [](const Reading& r, const JsonValue& v, const std::string& where, ProjectOptions& o) {
       o.grid = r.Boolean(v, where);
     }},
    {"screen", [](const ProjectOptions& o) { return JsonValue::Integer(o.screen); },
     [](const Reading& r, const JsonValue& v, const std::string& where, ProjectOptions& o) {
       o.screen = r.Integer(v, where, 0, kScreens - 1);
     }},
};

JsonValue OptionsValue(const ProjectOptions& options) {
  JsonValue object = JsonValue::Object();
  for (const OptionField& field : kOptionFields) object.Add(field.key, field.write(options));
  return object;
}

ProjectOptions ReadOptions(const Reading& r, const JsonValue& value) {
  const std::string where = Quoted("options");
  r.Need(value, JsonValue::Kind::Object, where, "an object");
  ProjectOptions options;
  for (const auto& [key, member] : value.members) {
    const OptionField* field = nullptr;
    for (const OptionField& f : kOptionFields)
      if (key == f.key) field = &f;
    if (!field) r.Unknown(Inside(where, key));
    field->read(r, member, Inside(where, key), options);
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
