#pragma once
// The files of a conversion: codebook and screen files, project files, exports and the views
// as pictures. Each command is described where Conversion forwards to it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FrontEnd.h"
#include "Guards.h"
#include "Picture.h"

class OptimiserCommands;
class PictureState;
class SavedWork;
class Surface;
class WorkHistory;
class WorkState;
struct Project;
struct WorkRecords;
struct Workspace;
enum class ExportFormat;
enum class View;

class FileCommands {
 public:
  FileCommands(WorkState& work, PictureState& picture, const OptimiserCommands& optimiser, FrontEnd& front,
               const Guard& guard);

  void OpenCodebook(const std::string& path);
  void SaveCodebook(const std::string& path);
  void SaveScreen(const std::string& path);
  std::string SaveCodebookChosen(const std::function<std::optional<std::string>()>& choose);
  std::string SaveScreenNamed(const std::string& chosen);
  bool ReadyToSaveScreen() const;

  void SaveProject(const std::string& path);
  std::string OpenProject(const std::string& path);
  std::string LoadScreen(const std::string& path);
  std::vector<std::string> Export(ExportFormat format, const std::string& path);
  int FrameDelay() const { return frameDelay_; }
  void SetFrameDelay(int ms);

  const Surface& ViewOf(View view) const;
  void SaveView(View view, const std::string& path) const;
  void SaveCharacterSheet(const std::string& path) const;

 private:
  // Starts again from a workspace as fresh as at start-up, so the views show what the
  // project holds and nothing of what was open before. Want of memory raises bad_alloc with
  // the work as it was, or, once the work is taken, leaves the picture out and says so in
  // the warning returned ("" for none).
  std::string TakeProject(const Project& project, std::optional<Picture> decoded, Picture& framed, int reducedBy,
                          const std::string& picturePath);

  WorkState& work_;
  Workspace& ws_;
  WorkRecords& records_;
  WorkHistory& history_;
  SavedWork& saved_;
  PictureState& picture_;
  const OptimiserCommands& optimiser_;
  FrontEnd& front_;
  const Guard& guard_;
  int frameDelay_;
};
