// The screens overview's Play at 25 fps under a real display (run it under Xvfb): 64 screens
// holding work (a 64-frame GIF opened as screens through the window), played for 4 seconds.
// A frame is dropped where two frames lie more than 1.5 periods apart. Baseline in the same
// run: a bare precise 40 ms timer doing nothing, which shows what the display and the load of
// the machine allow. Counters: frames, dropped, worst (the longest gap, ms), expected frames.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "Animation.h"
#include "ScreensWindow.h"
#include "Unit1.h"

namespace {

constexpr int kRate = 25;
constexpr int kPeriodMs = 1000 / kRate;
constexpr int kRunMs = 4000;

void Report(benchmark::State& state, const std::vector<qint64>& times) {
  int dropped = 0;
  qint64 worst = 0;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const qint64 gap = times[i] - times[i - 1];
    worst = std::max(worst, gap);
    if (gap * 2 > kPeriodMs * 3) ++dropped;
  }
  state.counters["frames"] = static_cast<double>(times.size());
  state.counters["expected"] = kRunMs / kPeriodMs;
  state.counters["dropped"] = dropped;
  state.counters["worst_ms"] = static_cast<double>(worst);
}

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_Baseline_BareTimer25(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<qint64> times;
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] { times.push_back(clock.elapsed()); });
    clock.start();
    timer.start(kPeriodMs);
    Wait(kRunMs);
    timer.stop();
    Report(state, times);
  }
}

void BM_Window_Play25(benchmark::State& state) {
  FormSeams seams;
  seams.runFileDialog = [](QFileDialog&) -> std::optional<QString> { return QString::fromStdString(AnimationPath()); };
  TForm1 form(seams);
  form.show();
  form.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();  // the first frame
  form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();  // New codebook
  form.findChild<QAction*>(QStringLiteral("OpenPicturesAsScreens1"))->trigger();
  form.findChild<QAction*>(QStringLiteral("Screens1"))->trigger();
  ScreensWindow* screens = form.Screens();
  screens->SetRate(kRate);
  Wait(500);
  for (auto _ : state) {
    screens->Play();
    Wait(kRunMs);
    screens->Stop();
    Report(state, screens->FrameTimes());
  }
  state.counters["repainted"] = screens->TilesRepainted();
}

}  // namespace

BENCHMARK(BM_Baseline_BareTimer25)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Window_Play25)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
