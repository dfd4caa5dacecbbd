/*
 * Picks a decoder from the first bytes of a picture and hands it the same source. The functions
 * that take a path open the input, wrap it in a ByteSource and settle whether a reduced JPEG
 * decode is allowed; ReadPictureSource makes the choice and turns a lack of memory into a Failure.
 * ReadPictureSmaller gives no result in such cases instead.
 */
#include "PictureLoading.h"

#include <new>
#include <span>

#include "Decoders.h"
#include "Failure.h"
#include "InputFile.h"

Picture ReadPictureSource(ByteSource& source, DecodeScale* scale) {
  // The first bytes decide, so a file that is no picture is read no further.
  constexpr std::size_t kHead = 16;
  // Peek leaves the bytes in the source, so the decoder still starts at the first one.
  const std::span<const std::uint8_t> head = source.Peek(kHead);
  const PictureKind kind = RecognisePicture(head.data(), head.size());
  if (scale) scale->reducedBy = 1;  // until a JPEG decode says otherwise
  try {
    switch (kind) {
      case PictureKind::Jpeg: return DecodeJpeg(source, scale);
      case PictureKind::Bmp: return ReadBmp(source);
      case PictureKind::Png: return ReadPng(source);
      case PictureKind::Gif: return ReadGif(source);
      case PictureKind::None: break;
    }
  } catch (const std::bad_alloc&) {
    throw Failure("Not enough memory to open " + source.Name());
  }
  // A read error can leave the head short and unrecognised, so it is reported before the format is
  // blamed.
  const std::string problem = source.Problem();
  if (!problem.empty()) throw Failure(problem);
  throw Failure(source.Name() + " is not a JPEG, BMP, PNG or GIF picture");
}

Picture ReadPictureFile(const std::string& path, DecodeScale* scale) {
  const InputFile file(path);
  ByteSource source(file.Descriptor(), file.Stream(), file.Name());
  // ReadPictureSource gets no scale for a stream and so cannot set reducedBy itself.
  if (file.Stream() && scale) {
    scale->reducedBy = 1;
    return ReadPictureSource(source);
  }
  return ReadPictureSource(source, scale);
}

void ReadPictureFrames(const std::string& path, DecodeScale* scale, int maxFrames,
                       const std::function<bool(Picture&)>& each) {
  const InputFile file(path);
  ByteSource source(file.Descriptor(), file.Stream(), file.Name());
  const std::span<const std::uint8_t> head = source.Peek(16);
  if (RecognisePicture(head.data(), head.size()) == PictureKind::Gif) {
    if (scale) scale->reducedBy = 1;
    try {
      ReadGifFrames(source, maxFrames, each);
    } catch (const std::bad_alloc&) {
      throw Failure("Not enough memory to open " + source.Name());
    }
    return;
  }
  if (file.Stream() && scale) scale->reducedBy = 1;
  Picture picture = ReadPictureSource(source, file.Stream() ? nullptr : scale);
  // The result is ignored: there is no second picture to stop before.
  each(picture);
}

std::optional<Picture> ReadPictureSmaller(const std::string& path, int width, int height, DecodeScale& scale) {
  scale.reducedBy = 1;
  const unsigned by = JpegReduction(scale, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  if (by == 1) return std::nullopt;  // the file is not read at all
  try {
    const InputFile file(path);
    if (file.Stream()) return std::nullopt;
    ByteSource source(file.Descriptor(), false, file.Name());
    const std::span<const std::uint8_t> head = source.Peek(16);
    if (RecognisePicture(head.data(), head.size()) != PictureKind::Jpeg) return std::nullopt;
    Picture smaller = DecodeJpeg(source, &scale);
    // The library rounds a reduced size up.
    const auto reduced = [by](int size) { return static_cast<int>((static_cast<unsigned>(size) + by - 1) / by); };
    // The reduction and both sizes must match what the full-size picture leads to, or the result
    // is dropped, as for a file since replaced by a picture of another size. With by 4, a width of
    // 1001 must come out as (1001 + 3) / 4 = 251.
    if (static_cast<unsigned>(scale.reducedBy) != by || smaller.width != reduced(width) ||
        smaller.height != reduced(height))
      return std::nullopt;
    return smaller;
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}
