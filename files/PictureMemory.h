#pragma once
// Pixel memory for a decoded picture, and the limits every decoder applies to it.
#include <cstdint>
#include <string>

#include "Picture.h"

// Larger pictures are refused before any pixel memory is taken (16384 x 16384).
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;

// What opening a picture may take beside its own pixels: its decoder, the library's
// tables and buffers, the file's buffer.
constexpr std::uint64_t kMemoryBesidePixels = std::uint64_t{64} << 20;

// The most memory opening a picture of this many pixels may take: the picture's own 4
// bytes a pixel plus 64 MB for everything else.
constexpr std::uint64_t MemoryBudget(std::uint64_t pixels) { return 4 * pixels + kMemoryBesidePixels; }

// Raises Failure "NAME is too large: W × H pixels; at most 268435456" for a picture of
// more than kMaxPicturePixels ("The picture" when name is empty).
void CheckPictureSize(const std::string& name, std::uint64_t width, std::uint64_t height);

// "NAME: reason", or the reason alone when name is empty.
std::string Named(const std::string& name, const std::string& reason);
// "W × H pixels".
std::string PictureDimensions(std::uint64_t width, std::uint64_t height);
// "Not enough memory to open NAME (W × H pixels)".
std::string NotEnoughMemory(const std::string& name, std::uint64_t width, std::uint64_t height);

// Takes memory for width x height pixels (1..kMaxPicturePixels in all) without touching
// it and without any row yet; raises Failure "Not enough memory to open NAME (W × H
// pixels)" when the system refuses it. Large pictures are asked to be backed by huge pages
// where the system offers them: a 48-megapixel picture then takes about a hundred page
// faults instead of some fifty thousand, which otherwise cost a third of its decoding time.
void ReservePicture(Picture& picture, int width, int height, const std::string& name);
// Makes rows 0..rows-1 of a reserved picture exist (rows up to its height); the new ones
// are opaque black. Only the new rows' memory is touched, so a file that ends early never
// costs the memory of the rows it lacks.
void GrowPicture(Picture& picture, int rows);
// ReservePicture, then every row.
void SizePicture(Picture& picture, int width, int height, const std::string& name);
