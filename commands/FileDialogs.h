#pragma once
// What each command's file dialog asks for, for the window to set its dialogs up with.
// Filters are written "description|pattern;pattern", e.g. "Raw Data file (*.raw)|*.raw".
#include <string>

#include "Exports.h"

struct OpenRequest {
  const char* filter;
  const char* initialName;       // e.g. "*.raw"
  const char* defaultExtension;  // e.g. "raw"; several are joined by ';'
};

extern const OpenRequest kOpenImageRequest;     // JPEG, BMP and PNG pictures
extern const OpenRequest kOpenCodebookRequest;  // ".raw" codebooks
extern const char kRawFilter[];                 // saving codebooks and screens
extern const char kReportFilter[];              // saving the quality report (".json")
extern const char kPngFilter[];                 // saving a view as a picture (".png")
extern const OpenRequest kOpenScreenRequest;    // ".raw" screens
extern const OpenRequest kOpenProjectRequest;   // ".vorn" projects
extern const char kProjectFilter[];             // saving projects
// One filter per export format, in the order of ExportFormat.
extern const char kExportFilter[];
extern const char kGifFilter[];  // "Export Screens as GIF" (".gif")

// The file name extension each export format proposes: "h", "s", "bin", "png".
const char* ExportExtension(ExportFormat format);
// chosen with "." and extension added when its file name has no extension at all.
std::string WithExtension(const std::string& chosen, const char* extension);
