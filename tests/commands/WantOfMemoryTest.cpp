// Commands that run out of memory part way: a large allocation made to fail, each in turn,
// while a command runs. Each must either finish or say so in words, with the work as the
// command promises (as it was, or, for pictures into screens, every screen whole: as it was or
// as processed). The allocator of this program is replaced for that, so these tests have a
// program of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Conversion.h"
#include "Exports.h"
#include "FileFixtures.h"
#include "Recorder.h"
#include "ThreadPool.h"

namespace {

// Allocations of this size or more are counted while armed; the one numbered failAt fails.
constexpr std::size_t kLarge = 64 * 1024;
std::atomic<std::size_t> largeFrom{kLarge};
std::atomic<bool> armed{false};
std::atomic<long> largeSeen{0};
long failAt = -1;

}  // namespace

void* operator new(std::size_t size) {
  if (size >= largeFrom.load() && armed.load() && largeSeen.fetch_add(1) == failAt) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// What the operator new above took (the compiler cannot see that the two are paired).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// The large allocations command makes, with the one numbered n (from 0) failing; -1 fails none.
long RunFailing(long n, const std::function<void()>& command, std::string& message) {
  failAt = n;
  largeSeen = 0;
  armed = true;
  message = "(no failure)";
  try {
    command();
  } catch (const std::exception& error) {
    message = error.what();
  }
  armed = false;
  return largeSeen.load();
}

// Left half black, right half a fine checker of grey and white: cells of a few kinds.
std::vector<std::uint32_t> Halves() {
  std::vector<std::uint32_t> colours(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) colours[y * 320 + x] = x < 160 ? 0 : ((x + y) % 2 ? 0xFFFFFF : 0x808080);
  return colours;
}

struct Kept {
  std::vector<std::uint8_t> codebook, screens;
  std::vector<bool> work, training;
  std::string undo;
  bool operator==(const Kept&) const = default;
};

Kept KeptOf(const Conversion& conversion) {
  const Workspace& ws = conversion.Work();
  Kept kept;
  kept.codebook.assign(ws.Codebook, ws.Codebook + kCodebookBytes);
  kept.screens.assign(ws.ScreenBank, ws.ScreenBank + sizeof ws.ScreenBank);
  for (int n = 0; n < kScreens; ++n) {
    kept.work.push_back(conversion.HoldsWork(n));
    kept.training.push_back(conversion.HasTrainingRecord(n));
  }
  kept.undo = conversion.UndoName();
  return kept;
}

// Screen n of a as it stands in b.
bool SameScreen(const Kept& a, const Kept& b, int n) {
  const auto cells = [n](const Kept& k) { return k.screens.begin() + n * kScreenStride; };
  return std::equal(cells(a), cells(a) + kCellsPerScreen, cells(b)) && a.work[n] == b.work[n] &&
         a.training[n] == b.training[n];
}

class WantOfMemory : public testing::Test {
 protected:
  void SetUp() override {
    SetWorkerThreads(1);  // the allocations in one order, run after run
    WriteBytes(picture, EncodeBmp24(320, 200, Halves()));
    // A project of other work: screen 2 processed from the picture scrolled, as seen.
    Recorder front;
    Conversion other(front, Guards::Refuse);
    other.ChooseFrame(FrameMode::Fill);
    other.OpenImage(picture);
    other.AddCell(200, 100);
    other.ChooseScreen(2);
    other.ChooseMatch(Matching::Seen);
    other.Process();
    other.SaveProject(project);
  }

  // A conversion with the picture open, a greedy codebook and screen 0 processed.
  void Start(Conversion& conversion) {
    conversion.OpenImage(picture);
    conversion.NewCodebook();
    conversion.Process();
  }

  ScratchFolder folder;
  const std::string picture = folder / "halves.bmp";
  const std::string project = folder / "other.vorn";
};

// Each command that fails for want of memory says so and leaves the work as it was.
TEST_F(WantOfMemory, FailedCommandSaysSoAndLeavesTheWork) {
  const struct {
    const char* name;
    std::function<void(Conversion&)> command;
  } cases[] = {
      {"Process as seen",
       [](Conversion& c) {
         c.ChooseMatch(Matching::Seen);
         c.ChooseScreen(1);
         c.Process();
       }},
      {"Best Picture", [](Conversion& c) { c.BestPicture(); }},
      {"Optimise", [](Conversion& c) { c.Optimise(64); }},
      {"Save Project", [this](Conversion& c) { c.SaveProject(folder / "saved.vorn"); }},
      {"Open Project", [this](Conversion& c) { c.OpenProject(project); }},
      {"Quality report", [this](Conversion& c) { c.SaveReport(folder / "report.json"); }},
      {"Export View, error", [this](Conversion& c) { c.SaveView(View::Error, folder / "error.png"); }},
      {"Export Character Sheet", [this](Conversion& c) { c.SaveCharacterSheet(folder / "sheet.png"); }},
      {"Export png", [this](Conversion& c) { c.Export(ExportFormat::Png, folder / "work.png"); }},
      {"Open Image, fitted",
       [this](Conversion& c) {
         c.ChooseFrame(FrameMode::Fit);
         c.OpenImage(picture);
       }},
  };
  for (const auto& c : cases) {
    long failures = 0;
    for (long n = 0;; ++n) {
      Recorder front;
      Conversion conversion(front, Guards::Refuse);
      Start(conversion);
      const Kept before = KeptOf(conversion);
      std::string message;
      const long large = RunFailing(n, [&] { c.command(conversion); }, message);
      if (n >= large) break;  // no allocation failed: every one has been tried
      ++failures;
      if (message == "(no failure)") continue;  // it did without (a project's picture left out)
      EXPECT_EQ(message.rfind("Not enough memory to ", 0), 0u) << c.name << ", allocation " << n << ": " << message;
      EXPECT_TRUE(KeptOf(conversion) == before) << c.name << ", allocation " << n << " changed the work";
    }
    EXPECT_GT(failures, 0) << c.name << " made no large allocation to fail";
  }
}

// Pictures into screens keep the screens done before the failure and leave the one it
// failed in as it was: every screen is whole.
TEST_F(WantOfMemory, PicturesIntoScreensLeaveEveryScreenWhole) {
  const std::vector<std::string> pictures = {picture, picture, picture};
  Kept done;
  {
    Recorder front;
    Conversion conversion(front, Guards::Refuse);
    Start(conversion);
    conversion.ChooseScreen(1);
    conversion.ChooseMatch(Matching::Seen);
    conversion.ProcessEach(pictures);
    done = KeptOf(conversion);
  }
  for (long n = 0;; ++n) {
    Recorder front;
    Conversion conversion(front, Guards::Refuse);
    Start(conversion);
    conversion.ChooseScreen(1);
    conversion.ChooseMatch(Matching::Seen);
    const Kept before = KeptOf(conversion);
    std::string message;
    const long large = RunFailing(n, [&] { conversion.ProcessEach(pictures); }, message);
    if (n >= large) break;
    EXPECT_EQ(message.rfind("Not enough memory to ", 0), 0u) << "allocation " << n << ": " << message;
    const Kept after = KeptOf(conversion);
    for (int s = 0; s < kScreens; ++s)
      EXPECT_TRUE(SameScreen(after, before, s) || SameScreen(after, done, s))
          << "allocation " << n << ": screen " << s << " is neither as it was nor as processed";
  }
}

// The step Undo keeps for pictures into screens is made as the command ends, when memory may
// already be short: 8 screens' cells make it some 8 KB, so allocations from 4 KB fail in turn,
// the step's among them. Whatever fails, the program goes on, says so, and one Undo of the
// command (when it kept a step) gives back the work as it was before it.
TEST_F(WantOfMemory, PicturesIntoScreensKeepUndoWhole) {
  const std::vector<std::string> pictures(8, picture);
  largeFrom = 4096;
  long failures = 0, stepFailures = 0;
  for (long n = 0;; ++n) {
    Recorder front;
    Conversion conversion(front, Guards::Refuse);
    Start(conversion);
    const Kept before = KeptOf(conversion);
    std::string message;
    const long large = RunFailing(n, [&] { conversion.ProcessEach(pictures); }, message);
    if (n >= large) break;
    ++failures;
    EXPECT_NE(message, "(no failure)") << "allocation " << n;
    if (message == "Not enough memory to keep Open Pictures as Screens for Undo; the screens are as they were")
      ++stepFailures;
    if (conversion.UndoName() == "Open Pictures as Screens") conversion.Undo();
    EXPECT_TRUE(KeptOf(conversion) == before) << "allocation " << n << ": Undo does not give back the work";
  }
  largeFrom = kLarge;
  EXPECT_GT(stepFailures, 0);
  EXPECT_GT(failures, stepFailures);
}

}  // namespace
