#pragma once
// The banner across the top of the main window and the About box logo, drawn in code in
// the program's own four greys and fat (double-wide) pixels.
#include <QImage>

// The banner's size in pixels.
constexpr int kBannerWidth = 713;
constexpr int kBannerHeight = 65;
// kBannerWidth x kBannerHeight: the title over a band of dithered fat pixels.
QImage DrawBanner();
// The banner as DrawBanner drew it when the program was built (no fonts, no decoding).
QImage BuiltBanner();
// That banner's pixels (RGB32, row by row), in the source the build writes
// (BuiltBannerPixels.cpp in the build folder).
extern const unsigned int kBuiltBannerPixels[];
// 92 x 105: a "V" of fat pixels over a dithered ramp, no text (so it renders without fonts).
QImage DrawLogo();
// The logo centred on a square canvas of side `size`, for the desktop icon.
QImage DrawIcon(int size);
// The sizes of the windows' icon, as window managers take it (the desktop's icon files go up
// to 256 as well).
constexpr int kWindowIconSizes[] = {16, 22, 24, 32, 48, 64, 128};
// DrawIcon at each of kWindowIconSizes as the build drew it, one after the other (ARGB32,
// row by row), in the source the build writes (BuiltIconPixels.cpp in the build folder).
extern const unsigned int kBuiltIconPixels[];
