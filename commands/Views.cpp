// The views as pictures.
#include <vector>

#include "CharacterSheet.h"
#include "Conversion.h"
#include "PngWriter.h"
#include "SafeSave.h"

// The two error views have no surface of their own and fall back to the source view. Code that
// wants them must ask for their pictures, as SaveView does.
const Surface& Conversion::ViewOf(View view) const {
  switch (view) {
    case View::Source: return ws_->SourceView;
    case View::Preview: return ws_->PreviewView;
    case View::Result: return ws_->ResultView;
    case View::Codebook: return ws_->CodebookView;
    case View::Error:
    case View::SeenError: break;
  }
  return ws_->SourceView;
}

// The error views are made as pictures on the spot; the others are encoded from the surface as it
// stands, marks and highlights included. Encoding finishes before SaveFile is called, so a failure
// there leaves the file alone.
void Conversion::SaveView(View view, const std::string& path) const {
  const std::vector<std::uint8_t> png = view == View::Error       ? EncodePicturePng(ErrorView())
                                        : view == View::SeenError ? EncodePicturePng(SeenErrorView())
                                                                  : EncodeSurfacePng(ViewOf(view));
  SaveFile(path, png.data(), png.size());
}

void Conversion::SaveCharacterSheet(const std::string& path) const {
  // Drawn afresh from the workspace, so it does not depend on what the views show.
  const std::vector<std::uint8_t> png = EncodePicturePng(DrawCharacterSheet(*ws_));
  SaveFile(path, png.data(), png.size());
}
