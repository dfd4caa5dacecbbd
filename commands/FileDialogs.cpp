/*
 * Holds the filters, starting names and extensions the file dialogs are set up with, and the two
 * helpers that turn a chosen export format and typed name into a file name with an extension.
 */
#include "FileDialogs.h"

#include <filesystem>

const char kRawFilter[] = "Raw Data file (*.raw)|*.raw";
const char kReportFilter[] = "JSON file (*.json)|*.json";
const char kPngFilter[] = "PNG picture (*.png)|*.png";
const OpenRequest kOpenImageRequest = {"Image file (*.jpg *.jpeg *.bmp *.png *.gif)|*.jpg;*.jpeg;*.bmp;*.png;*.gif", "*.jpg;*.bmp",
                                       "jpg;bmp"};
const OpenRequest kOpenCodebookRequest = {kRawFilter, "*.raw", "raw"};
const OpenRequest kOpenScreenRequest = {kRawFilter, "*.raw", "raw"};
const char kProjectFilter[] = "Project (*.vorn)|*.vorn";
const OpenRequest kOpenProjectRequest = {kProjectFilter, "*.vorn", "vorn"};
const char kExportFilter[] =
    "C header (*.h)|*.h|Assembler source (*.s *.asm)|*.s;*.asm|Binary (*.bin)|*.bin|PNG pictures (*.png)|*.png|"
    "Animated GIF (*.gif)|*.gif";
const char kGifFilter[] = "Animated GIF (*.gif)|*.gif";

const char* ExportExtension(ExportFormat format) {
  switch (format) {
    case ExportFormat::C: return "h";
    case ExportFormat::Asm: return "s";
    case ExportFormat::Bin: return "bin";
    case ExportFormat::Png: return "png";
    case ExportFormat::Gif: return "gif";
  }
  // Reached by a value with no case above; WithExtension would then add a bare ".".
  return "";
}

// With "h", "out" becomes "out.h" while "out.v2" stays as typed. A dot in a folder's name does not
// count.
std::string WithExtension(const std::string& chosen, const char* extension) {
  return std::filesystem::path(chosen).has_extension() ? chosen : chosen + "." + extension;
}
