// The views as pictures.
#include "Views.h"

#include <vector>

#include "CharacterSheet.h"
#include "Optimise.h"
#include "PngWriter.h"
#include "ProjectCommands.h"
#include "SafeSave.h"
#include "Workspace.h"

// Returns a reference into the workspace, so its content changes as the views are redrawn. The two
// error views have no surface there and fall through to the source view.
const Surface& FileCommands::ViewOf(View view) const {
  switch (view) {
    case View::Source: return ws_.SourceView;
    case View::Preview: return ws_.PreviewView;
    case View::Result: return ws_.ResultView;
    case View::Codebook: return ws_.CodebookView;
    case View::Error:
    case View::SeenError: break;
  }
  return ws_.SourceView;
}

void FileCommands::SaveView(View view, const std::string& path) const {
  SavingWithMemory(path, [&] {
    // The error views are picked out before ViewOf, which would give the source view for them.
    // Encoding finishes in memory first, so if it fails SaveFile is never reached.
    const std::vector<std::uint8_t> png = view == View::Error       ? EncodePicturePng(optimiser_.ErrorView())
                                          : view == View::SeenError ? EncodePicturePng(optimiser_.SeenErrorView())
                                                                    : EncodeSurfacePng(ViewOf(view));
    SaveFile(path, png.data(), png.size());
  });
}

void FileCommands::SaveCharacterSheet(const std::string& path) const {
  SavingWithMemory(path, [&] {
    // Drawn afresh from the workspace for each save.
    const std::vector<std::uint8_t> png = EncodePicturePng(DrawCharacterSheet(ws_));
    SaveFile(path, png.data(), png.size());
  });
}
