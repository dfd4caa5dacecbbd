#include "Decoders.h"
#include "Failure.h"

// Stand-in until the decoder lands.
Picture ReadPng(const std::uint8_t*, std::size_t) { throw Failure("Png pictures cannot be read yet"); }
