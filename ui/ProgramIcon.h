#pragma once
// The windows' icon: the About logo on a square at each of kWindowIconSizes, as the build drew
// it (decoding pictures at start-up would load Qt's image plugins).
#include <QIcon>

QIcon ProgramIcon();
