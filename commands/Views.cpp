// The views as pictures.
#include <vector>

#include "CharacterSheet.h"
#include "Conversion.h"
#include "FileAccess.h"
#include "PngWriter.h"

const Surface& Conversion::ViewOf(View view) const {
  switch (view) {
    case View::Source: return ws_->SourceView;
    case View::Preview: return ws_->PreviewView;
    case View::Result: return ws_->ResultView;
    case View::Codebook: return ws_->CodebookView;
    case View::Error: break;
  }
  return ws_->SourceView;
}

void Conversion::SaveView(View view, const std::string& path) const {
  const std::vector<std::uint8_t> png =
      view == View::Error ? EncodePicturePng(ErrorView()) : EncodeSurfacePng(ViewOf(view));
  ReplaceFile(path, png.data(), png.size());
}

void Conversion::SaveCharacterSheet(const std::string& path) const {
  const std::vector<std::uint8_t> png = EncodePicturePng(DrawCharacterSheet(*ws_));
  ReplaceFile(path, png.data(), png.size());
}
