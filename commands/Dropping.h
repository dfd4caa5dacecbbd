#pragma once
// What a file handed over whole (dropped on the window) holds, so it opens as the command
// for it would.
#include <string>

enum class Openable {
  Picture,   // begins as a JPEG, BMP, PNG or GIF file does
  Codebook,  // anything else of exactly 2048 bytes
  Neither,
};

// Reads the file's first bytes and size; raises Failure naming the file when it cannot.
Openable WhatFileHolds(const std::string& path);
