#include "FileDialogs.h"

const char kRawFilter[] = "Raw Data file (*.raw)|*.raw";
const char kReportFilter[] = "JSON file (*.json)|*.json";
const char kPngFilter[] = "PNG picture (*.png)|*.png";
const OpenRequest kOpenImageRequest = {"Image file (*.jpg *.jpeg *.bmp *.png)|*.jpg;*.jpeg;*.bmp;*.png", "*.jpg;*.bmp",
                                       "jpg;bmp"};
const OpenRequest kOpenCodebookRequest = {kRawFilter, "*.raw", "raw"};
