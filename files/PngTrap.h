#pragma once
// How libpng's errors reach us, for the reader and the writer alike. libpng reports an
// error by calling the error function, which must not return: ours keeps the message and
// longjmps back to the caller's setjmp(png_jmpbuf(png)), whose frame must hold nothing
// that needs destroying. Warnings are ignored.
#include <png.h>

#include <string>

struct PngTrap {
  char message[200] = "unknown error";
};

// For png_create_read_struct / png_create_write_struct with a PngTrap as the error pointer.
void PngTrapError(png_structp png, png_const_charp message);
void PngTrapWarning(png_structp png, png_const_charp message);

// "PNG error: " and the message kept by the trap.
std::string PngTrapText(const PngTrap& trap);
