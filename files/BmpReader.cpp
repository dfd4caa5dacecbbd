#include "Decoders.h"
#include "Failure.h"

// Stand-in until the decoder lands.
Picture ReadBmp(const std::uint8_t*, std::size_t) { throw Failure("Bmp pictures cannot be read yet"); }
