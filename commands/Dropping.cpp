#include "Dropping.h"

#include <cstdint>
#include <vector>

#include "FileAccess.h"
#include "PictureLoading.h"
#include "Workspace.h"

Openable WhatFileHolds(const std::string& path) {
  // One byte past a codebook's size tells a longer file from one.
  const std::vector<std::uint8_t> start = ReadFileStart(path, kCharsetBytes + 1);
  if (RecognisePicture(start.data(), start.size()) != PictureKind::None) return Openable::Picture;
  return start.size() == kCharsetBytes ? Openable::Codebook : Openable::Neither;
}
