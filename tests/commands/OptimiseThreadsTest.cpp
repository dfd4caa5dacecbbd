// Optimise over many screens on many threads: the same bytes for any thread count, and want of
// memory (the address space limited in a child process) said in words with the work kept.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Conversion.h"
#include "FailureOf.h"
#include "FileFixtures.h"
#include "InChild.h"
#include "Recorder.h"
#include "ThreadPool.h"

namespace {

// A 960 x 600 picture of noisy diagonal bands, so that its cells are many and seldom alike.
std::vector<std::uint32_t> Bands() {
  std::vector<std::uint32_t> colours(960 * 600);
  std::mt19937 random(17);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 960; ++x) {
      const int grey = std::clamp((x + 2 * y) % 256 + static_cast<int>(random() % 64) - 32, 0, 255);
      colours[y * 960 + x] = static_cast<std::uint32_t>(grey) * 0x010101u;
    }
  return colours;
}

struct Work {
  std::vector<std::uint8_t> codebook, screens;
  bool operator==(const Work&) const = default;
};

// A conversion whose screens 0..count - 1 hold the picture at scroll positions 80 pixels apart
// across and 50 down, each processed against the greedy codebook of the first.
struct Processed {
  Recorder front;
  Conversion conversion{front, Guards::Refuse};

  Processed(const std::string& picture, int count) {
    conversion.OpenImage(picture);
    conversion.NewCodebook();
    for (int s = 0; s < count; ++s) {
      conversion.ChooseScreen(s);
      conversion.ScrollTo(-80 * (s % 8), -50 * (s / 8));
      conversion.Process();
    }
  }
  Work Kept() const {
    const Workspace& ws = conversion.Work();
    return {{ws.Codebook, ws.Codebook + kCodebookBytes}, {ws.ScreenBank, ws.ScreenBank + sizeof ws.ScreenBank}};
  }
};

class OptimiseThreads : public testing::Test {
 protected:
  void SetUp() override { WriteBytes(picture, EncodeBmp24(960, 600, Bands())); }

  ScratchFolder folder;
  const std::string picture = folder / "bands.bmp";
};

TEST_F(OptimiseThreads, SameCodebookAndScreensForAnyThreadCount) {
  for (int slots : {40, 256}) {
    SetWorkerThreads(1);
    Processed one(picture, 12);
    const Work greedy = one.Kept();
    one.conversion.Optimise(slots);
    const Work alone = one.Kept();
    ASSERT_NE(alone, greedy) << slots << " slots: the optimiser changed nothing to compare";
    for (int threads : {2, 8, 15}) {
      SetWorkerThreads(threads);
      Processed many(picture, 12);
      many.conversion.Optimise(slots);
      EXPECT_TRUE(many.Kept() == alone) << slots << " slots on " << threads << " threads";
    }
  }
}

// In a child process whose address space may grow only by `room` bytes, Optimise of 64
// screens on 15 threads either ends or says that memory ran out, keeping the work as it was;
// the child reports which, or dies and reports nothing.
std::string OptimiseWithRoom(const std::string& picture, long room) {
  std::unique_ptr<Processed> processed;
  Work before;
  const auto prepare = [&] {
    processed = std::make_unique<Processed>(picture, 64);
    SetWorkerThreads(15);
    before = processed->Kept();
  };
  return InChild(
             [&] {
               std::string report = FailureOf([&] { processed->conversion.Optimise(256); });
               if (report != "(no failure)" && processed->Kept() != before) report += " (and the work changed)";
               return report;
             },
             room, prepare)
      .text;
}

TEST_F(OptimiseThreads, WantOfMemoryIsSaidInWordsAndNeverEndsTheProgram) {
#ifdef VORN_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  const std::string words = "Not enough memory to optimise 64 screens; the codebook and the screens are as they were";
  for (long megabytes : {1, 8, 32, 64, 128, 256, 512}) {
    const std::string report = OptimiseWithRoom(picture, megabytes << 20);
    EXPECT_TRUE(report == "(no failure)" || report == words) << megabytes << " MB: " << report;
  }
}

}  // namespace
