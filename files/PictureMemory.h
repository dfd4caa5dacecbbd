#pragma once
// Pixel memory for a decoded picture.
#include "Picture.h"

// Sizes the picture to width x height opaque black pixels. Large pictures are asked to
// be backed by huge pages where the system offers them: a 48-megapixel picture then
// takes about a hundred page faults instead of some fifty thousand, which otherwise cost
// a third of its decoding time.
void SizePicture(Picture& picture, int width, int height);
