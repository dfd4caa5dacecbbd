#include "Decoders.h"
#include "Failure.h"

// Stand-in until the decoder lands.
Picture DecodeJpeg(const std::uint8_t*, std::size_t) { throw Failure("Jpeg pictures cannot be read yet"); }
