#pragma once
// The banner across the top of the main window and the About box logo, drawn in code in
// the program's own four greys and fat (double-wide) pixels.
#include <QImage>

// 713 x 65: the title over a band of dithered fat pixels.
QImage DrawBanner();
// The banner as DrawBanner drew it when the program was built (decoded, no fonts needed).
QImage BuiltBanner();
// That banner as PNG, in the source the build writes (BuiltBanner.cpp in the build folder).
extern const unsigned char kBuiltBannerPng[];
extern const int kBuiltBannerPngSize;
// 92 x 105: a "V" of fat pixels over a dithered ramp, no text (so it renders without fonts).
QImage DrawLogo();
// The logo centred on a square canvas of side `size`, for the desktop icon.
QImage DrawIcon(int size);
