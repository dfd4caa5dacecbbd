#pragma once
// Bringing a picture in: recognition by its first bytes and decoding. Errors raise Failure.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ByteSource.h"
#include "Picture.h"

struct DecodeScale;

enum class PictureKind { None, Jpeg, Bmp, Png, Gif };

// From the first bytes of a file (up to 16; fewer match less).
PictureKind RecognisePicture(const std::uint8_t* head, std::size_t length);

// Recognises and decodes the file at path, read once from its start and only as far as
// its decoder needs. "-" is standard input; anything but a regular file or a pipe already
// open is refused. Every message names the file. scale, where given, lets a JPEG come
// out smaller (Decoders.h); a stream always comes out whole, since it cannot be read
// again for the full size.
Picture ReadPictureFile(const std::string& path, DecodeScale* scale = nullptr);
// The picture at path, opened before at full size (width x height), decoded again as
// ReadPictureFile decodes it for scale, where that comes out smaller: a JPEG in a regular
// file. Nothing when it would not, and nothing (never a Failure) when the file can no
// longer be read or holds another picture, so the caller can go on with what it has.
std::optional<Picture> ReadPictureSmaller(const std::string& path, int width, int height, DecodeScale& scale);
// Every picture the file at path holds, each handed to each() as ReadPictureFile decodes it:
// an animated GIF's frames in order (at most maxFrames, each composed as a viewer sees it),
// any other picture once. each() may take the picture; false stops reading.
void ReadPictureFrames(const std::string& path, DecodeScale* scale, int maxFrames,
                       const std::function<bool(Picture&)>& each);
// The same over a source opened by the caller.
Picture ReadPictureSource(ByteSource& source, DecodeScale* scale = nullptr);
