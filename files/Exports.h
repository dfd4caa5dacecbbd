#pragma once
// The work in forms other programs take: a C header, assembler source, one binary, or
// PNG pictures. Each holds the packed character set first, then each screen that holds
// work in number order; every file goes through the safe save, the PNG pictures as one set.
// Errors raise Failure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GifWriter.h"
#include "Names.h"
#include "Workspace.h"

enum class ExportFormat { C, Asm, Bin, Png, Gif };
inline constexpr NameTable<ExportFormat, 5> kExportNames{{"c", "asm", "bin", "png", "gif"}};

// The C identifier the arrays are named from: the file name without its folder and last
// extension, every byte but a letter, digit or '_' made '_'; "vorn" goes before a leading
// '_', "vorn_" before a leading digit.
std::string ExportName(const std::string& path);

// Writes the character set (CharsetImage, encoded afresh) and screens (0..63, ascending)
// in format to path; PNG puts the character sheet at path and screen n beside it as
// STEM-screenN.png (STEM: path without a final ".png"). GIF is the screens alone, one frame
// each, frameDelayMs apart (GifWriter.h), and needs at least one. Returns the paths written, in order.
std::vector<std::string> ExportWork(Workspace& ws, const std::vector<int>& screens, ExportFormat format,
                                    const std::string& path, int frameDelayMs = kDefaultFrameDelayMs);
