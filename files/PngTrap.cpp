/*
 * Carries a libpng error message across the longjmp in the caller's PngTrap.
 */
#include "PngTrap.h"

#include <cstring>

void PngTrapError(png_structp png, png_const_charp message) {
  auto* trap = static_cast<PngTrap*>(png_get_error_ptr(png));
  // strncpy adds no terminator when it cuts a long message, hence the next line.
  std::strncpy(trap->message, message ? message : "unknown error", sizeof trap->message - 1);
  trap->message[sizeof trap->message - 1] = '\0';
  png_longjmp(png, 1);
}

void PngTrapWarning(png_structp, png_const_charp) {}

std::string PngTrapText(const PngTrap& trap) { return std::string("PNG error: ") + trap.message; }
