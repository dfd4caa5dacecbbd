#pragma once
// Bringing a picture in: recognition by its first bytes, decoding into the SourcePicture,
// drawing it into the source view at the scroll offsets, and the preview. Errors raise
// Failure and leave everything as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FilesHost.h"
#include "Picture.h"
#include "Workspace.h"

extern const char kPictureFilter[];

enum class PictureKind { None, Jpeg, Bmp, Png };

// From the first bytes of a file (up to 16; fewer match less).
PictureKind RecognisePicture(const std::uint8_t* head, std::size_t length);

// Recognises and decodes the file at path.
Picture ReadPictureFile(const std::string& path);

// "Open Image": the dialog, then LoadPicture. True when a picture was loaded.
bool OpenPicture(Workspace& ws, FilesHost& host);
// Loading a chosen path: decode, draw at (0, 0), CaptureLuma, scroll ranges, flag,
// status text, QuantizePreview.
void LoadPicture(Workspace& ws, FilesHost& host, const std::string& path);
// A scroll position changed: draw at (h, v), CaptureLuma, QuantizePreview.
void ShowSourceAt(Workspace& ws, EngineHost& host, int h, int v);
