#pragma once
// Bringing a picture in: recognition by its first bytes and decoding. Errors raise Failure.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Picture.h"

enum class PictureKind { None, Jpeg, Bmp, Png };

// From the first bytes of a file (up to 16; fewer match less).
PictureKind RecognisePicture(const std::uint8_t* head, std::size_t length);

// Recognises and decodes the file at path.
Picture ReadPictureFile(const std::string& path);
