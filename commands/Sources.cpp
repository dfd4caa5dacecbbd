// Where each screen came from: pictures into screens in one go, and a screen's picture opened
// again as it was processed.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>

#include "Conversion.h"
#include "Decoders.h"
#include "Failure.h"
#include "PictureLoading.h"
#include "PictureState.h"

namespace {

// PicturesLeft(1) gives "1 picture left over: 64 screens are full"; other counts take the plural.
std::string PicturesLeft(int count) {
  return std::to_string(count) + (count == 1 ? " picture" : " pictures") + " left over: 64 screens are full";
}

bool IsPictureName(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  // tolower is undefined for negative values, which a plain char can hold, hence the unsigned
  // char. ".JPG" and ".jpg" compare equal after this.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".jpg" || ending == ".jpeg" || ending == ".bmp" || ending == ".png" || ending == ".gif";
}

}  // namespace

// Replaces each folder by the pictures directly inside it, sorted, at the folder's place in the
// list. Paths that are not folders pass through whatever their ending, so a file named outright is
// always tried.
std::vector<std::string> PicturesToProcess(const std::vector<std::string>& paths) {
  std::vector<std::string> pictures;
  for (const std::string& path : paths) {
    std::error_code error;
    // A missing path is not a directory either, so it stays in the list and its failure comes when
    // it is read.
    if (!std::filesystem::is_directory(path, error)) {
      pictures.push_back(path);
      continue;
    }
    std::vector<std::string> inside;
    for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error))
      if (IsPictureName(entry->path()) && !entry->is_directory(error)) inside.push_back(entry->path().string());
    // An iterator that fails also ends the loop, so the error is looked at before an empty list is
    // taken to mean a folder without pictures.
    if (error) throw Failure("Cannot read the folder " + path + ": " + error.message());
    if (inside.empty()) throw Failure("The folder " + path + " holds no JPEG, BMP, PNG or GIF pictures");
    // The order in which a folder is listed is unspecified; sorting makes the same folder fill the
    // screens in the same order each time.
    std::sort(inside.begin(), inside.end());
    pictures.insert(pictures.end(), inside.begin(), inside.end());
  }
  return pictures;
}

int Conversion::ProcessEach(const std::vector<std::string>& given,
                            const std::function<bool(std::size_t, int)>& keepGoing) {
  if (given.empty()) throw Failure("no pictures given");
  const std::vector<std::string> paths = PicturesToProcess(given);
  WorkGroup group(work_->History(), "Open Pictures as Screens");
  // The step Undo keeps is made as the command ends; when even that wants memory, the screens
  // are put back as they were, and shown so.
  const auto keep = [&] {
    try {
      group.End();
    } catch (const std::bad_alloc&) {
      work_->PutBackGroup();
      throw Failure("Not enough memory to keep Open Pictures as Screens for Undo; the screens are as they were");
    }
  };

  int done = 0;
  int pictures = 0;  // the files that gave a screen: an animated GIF gives several
  try {
    int next = Screen();
    bool stopped = false;
    for (std::size_t i = 0; i < paths.size() && !stopped; ++i) {
      int left = 0;  // frames of this file beyond the last screen
      int frame = 0;
      DecodeScale scale = ScaleFor(Frame());
      ReadPictureFrames(paths[i], &scale, kMaxGifFrames, [&](Picture& picture) {
        if (next > kLastScreen) {
          ++left;
          return true;  // read on only to count them
        }
        if (keepGoing && !keepGoing(i, done)) {
          stopped = true;
          return false;
        }
        ChooseScreen(next);
        try {
          // A copy: the next frame of a GIF is drawn over this one.
          Picture shown = picture;
          picture_->ShowOpened(shown, scale.reducedBy, paths[i], frame++);
        } catch (const std::bad_alloc&) {
          throw Failure("Not enough memory to open " + paths[i]);
        }
        Process();
        ++next;
        ++done;
        if (frame == 1) ++pictures;
        return true;
      });
      if (left > 0 || (next > kLastScreen && i + 1 < paths.size() && !stopped))
        throw Failure(PicturesLeft(left + static_cast<int>(paths.size() - i - 1)));
    }
  } catch (...) {
    try {
      keep();
    } catch (...) {}  // the failure under way is the one to report
    throw;
  }
  keep();
  front_.ShowStatus("Processed " + std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures") + " into " +
                    std::to_string(done) + (done == 1 ? " screen" : " screens"));
  return done;
}

void Conversion::Reopen(int screen) {
  screen = ClampScreenNumber(screen);
  const ScreenOrigin* origin = Origin(screen);
  if (!origin) throw Failure("screen " + std::to_string(screen) + " has no source picture");
  const ScreenSource source = origin->source;  // the origin may go when the work changes
  // Decoded and framed aside, as Open Image does in the source's framing, before anything changes.
  DecodeScale scale = ScaleFor(source.frame);
  Picture decoded;
  int frame = 0;
  ReadPictureFrames(source.path, &scale, source.gifFrame + 1, [&](Picture& picture) {
    if (frame++ < source.gifFrame) return true;
    decoded = std::move(picture);
    return false;
  });
  if (decoded.pixels.empty())
    throw Failure(source.path + " no longer holds frame " + std::to_string(source.gifFrame));

  picture_->TakeOptions(source);
  ChooseScreen(screen);
  picture_->ShowOpened(decoded, scale.reducedBy, source.path, source.gifFrame);
  const int h = std::clamp(source.horizontal, Scroll().hMinimum, 0);
  const int v = std::clamp(source.vertical, Scroll().vMinimum, 0);
  ScrollTo(h, v);
  front_.ShowStatus("Reopened the source of screen " + std::to_string(screen) + ": " + SourceName(screen));
}
