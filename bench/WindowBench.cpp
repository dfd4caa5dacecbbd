// The window's own cost, on Qt's offscreen platform, against a baseline in the same run:
// - start-up (a process that creates the window, shows and paints it) of the main window
//   against a bare QMainWindow holding four image labels of the views' sizes, each on its
//   own and both in turn (BM_Window_StartUpAgainstBare, whose "ratio" is the figure);
// - a scroll step (the scroll bar moved, the window's handler, every paint it causes)
//   against the engine's work for it (draw, capture, quantize);
// - a hover move (a mouse move over the preview and its paints) against HoverCell;
// - the window built again in a running program against the bare window, and against a
//   plain copy of its widgets (the same tree as Qt's own classes, no code of this program's),
//   which is the floor any window made of these widgets stands on.
// Compare each BM_Window_ / BM_Baseline_ pair as a ratio.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFocusFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "DesktopStyle.h"
#include "Quantizer.h"
#include "QuietHost.h"
#include "ScreenMapping.h"
#include "Unit1.h"

namespace {

// A 640 x 400 colour ramp written once as PNG, so the source can scroll both ways.
QString PicturePath() {
  static QTemporaryDir dir;
  static const QString path = [] {
    QImage image(640, 400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 255 / 639, y * 255 / 399, (x ^ y) & 255));
    const QString file = dir.filePath(QStringLiteral("ramp.png"));
    image.save(file);
    return file;
  }();
  return path;
}

// Counts the paint events every widget receives, reported per iteration as "paints".
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(benchmark::State& state) : state_(state) { qApp->installEventFilter(this); }
  ~PaintCounter() override {
    qApp->removeEventFilter(this);
    state_.counters["paints"] = benchmark::Counter(static_cast<double>(paints_), benchmark::Counter::kAvgIterations);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  benchmark::State& state_;
  long paints_ = 0;
};

// Lets every posted event, paints included, run to completion.
void Settle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

template <typename W>
W* Child(QWidget& form, const char* name) {
  return form.findChild<W*>(QLatin1String(name));
}

// The window with the ramp opened, "New codebook" and "Process" pressed, shown and painted.
std::unique_ptr<TForm1> ProcessedWindow() {
  FormSeams seams;
  seams.runFileDialog = [](QFileDialog&) -> std::optional<QString> { return PicturePath(); };
  auto form = std::make_unique<TForm1>(seams);
  form->show();
  Settle();
  for (const char* button : {"BitBtn1", "Button1", "Button3"}) Child<QPushButton>(*form, button)->click();
  Settle();
  return form;
}

void SendMove(QWidget* target, int x, int y) {
  const QPointF at(x, y);
  QMouseEvent event(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// The four image labels of a bare window, at the views' places and sizes.
void BuildBareWindow(QMainWindow& window) {
  QImage view(320, 200, QImage::Format_RGB32);
  view.fill(Qt::white);
  QImage codebook(256, 64, QImage::Format_RGB32);
  codebook.fill(Qt::black);
  auto* client = new QWidget(&window);
  client->setFixedSize(714, 577);
  const QPoint places[] = {{8, 88}, {384, 88}, {384, 312}, {8, 344}};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(client);
    label->setPixmap(QPixmap::fromImage(i == 3 ? codebook : view));
    label->setGeometry(QRect(places[i], label->pixmap().size()));
  }
  window.setCentralWidget(client);
}

// The window's tree of widgets as Qt's own classes: each widget's nearest Qt class, place,
// size, text and font, the menus' titles and actions, and none of this program's code (the
// views become image labels, as in the bare window). Built from the program's window once;
// its cost is what the window's controls cost by themselves.
struct PlainWidget {
  QString kind;
  QString text;
  QRect geometry;
  bool hidden = false;
  QFont font;
  std::vector<PlainWidget> children;
};

struct PlainMenu {
  QString title;
  std::vector<std::pair<QString, QKeySequence>> actions;
};

struct PlainWindow {
  QFont font;
  QPalette palette;
  QString title;
  std::vector<PlainMenu> menus;
  PlainWidget client;
  PlainWidget statusBar;
};

QString QtClassOf(const QMetaObject* meta) {
  while (meta && !QLatin1String(meta->className()).startsWith(QLatin1Char('Q'))) meta = meta->superClass();
  return meta ? QString::fromLatin1(meta->className()) : QStringLiteral("QWidget");
}

PlainWidget RecordWidget(QWidget& widget) {
  PlainWidget plain;
  plain.kind = QtClassOf(widget.metaObject());
  // A widget of the program's own that draws a picture (the banner, the views) is a label
  // with a picture here.
  if (plain.kind == QLatin1String("QWidget") && widget.metaObject() != &QWidget::staticMetaObject) plain.kind = QStringLiteral("picture");
  if (plain.kind == QLatin1String("QWidget") && widget.objectName() == QLatin1String("Image1")) plain.kind = QStringLiteral("picture");
  if (widget.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly).size() == 2) plain.kind = QStringLiteral("QWidget");
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) plain.text = button->text();
  if (auto* label = qobject_cast<QLabel*>(&widget)) plain.text = label->text();
  if (auto* box = qobject_cast<QGroupBox*>(&widget)) plain.text = box->title();
  if (auto* edit = qobject_cast<QLineEdit*>(&widget)) plain.text = edit->text();
  plain.geometry = widget.geometry();
  plain.hidden = widget.isHidden();
  plain.font = widget.font();
  if (plain.kind != QLatin1String("QStatusBar") && plain.kind != QLatin1String("picture"))
    for (QObject* child : widget.children())
      if (child->isWidgetType()) plain.children.push_back(RecordWidget(*static_cast<QWidget*>(child)));
  return plain;
}

PlainWindow RecordWindow(QMainWindow& window) {
  PlainWindow plain;
  plain.font = window.font();
  plain.palette = window.palette();
  plain.title = window.windowTitle();
  for (QAction* top : window.menuBar()->actions()) {
    PlainMenu menu{top->text(), {}};
    if (QMenu* items = top->menu())
      for (QAction* action : items->actions()) menu.actions.emplace_back(action->text(), action->shortcut());
    plain.menus.push_back(std::move(menu));
  }
  plain.client = RecordWidget(*window.centralWidget());
  plain.statusBar = RecordWidget(*window.statusBar());
  return plain;
}

QWidget* BuildPlainWidget(const PlainWidget& plain, QWidget* parent) {
  QWidget* widget = nullptr;
  const QString& kind = plain.kind;
  if (kind == QLatin1String("picture")) {
    QImage image(plain.geometry.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap::fromImage(image));
    widget = label;
  } else if (kind == QLatin1String("QFrame")) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    widget = frame;
  } else if (kind == QLatin1String("QPushButton")) {
    widget = new QPushButton(plain.text, parent);
  } else if (kind == QLatin1String("QToolButton")) {
    widget = new QToolButton(parent);
  } else if (kind == QLatin1String("QRadioButton")) {
    widget = new QRadioButton(plain.text, parent);
  } else if (kind == QLatin1String("QCheckBox")) {
    widget = new QCheckBox(plain.text, parent);
  } else if (kind == QLatin1String("QLineEdit")) {
    widget = new QLineEdit(plain.text, parent);
  } else if (kind == QLatin1String("QLabel")) {
    widget = new QLabel(plain.text, parent);
  } else if (kind == QLatin1String("QGroupBox")) {
    widget = new QGroupBox(plain.text, parent);
  } else if (kind == QLatin1String("QScrollBar")) {
    auto* bar = new QScrollBar(plain.geometry.width() > plain.geometry.height() ? Qt::Horizontal : Qt::Vertical, parent);
    bar->setRange(0, 0);
    widget = bar;
  } else if (kind == QLatin1String("QProgressBar")) {
    widget = new QProgressBar(parent);
  } else if (kind == QLatin1String("QFocusFrame")) {
    widget = new QFocusFrame(parent);
  } else {
    widget = new QWidget(parent);
  }
  if (plain.font != parent->font()) widget->setFont(plain.font);
  widget->setGeometry(plain.geometry);
  if (plain.hidden) widget->hide();
  for (const PlainWidget& child : plain.children) BuildPlainWidget(child, widget);
  return widget;
}

void BuildPlainWindow(QMainWindow& window, const PlainWindow& plain) {
  window.setFont(plain.font);
  window.setPalette(plain.palette);
  window.setWindowTitle(plain.title);
  for (const PlainMenu& menu : plain.menus) {
    if (menu.actions.empty()) {
      window.menuBar()->addAction(menu.title);
      continue;
    }
    QMenu* items = window.menuBar()->addMenu(menu.title);
    for (const auto& [text, shortcut] : menu.actions) items->addAction(text)->setShortcut(shortcut);
  }
  auto* client = new QWidget(&window);
  client->setFixedSize(plain.client.geometry.size());
  for (const PlainWidget& child : plain.client.children) BuildPlainWidget(child, client);
  window.setCentralWidget(client);
  window.statusBar()->showMessage(QStringLiteral("Ready"));
  window.statusBar()->setSizeGripEnabled(false);
}

// Start-up as the user waits for it: this program started again as a child that builds
// one window (the main one as the program opens it), shows it, paints it once and ends.
const char kChildOption[] = "--start-up-child=";
QString gProgram;

// One child started and waited for; its threads when painted, its own included, go to
// *threads (Qt's raster engine starts worker threads for a large translucent fill).
// The milliseconds it took, or a negative number when it failed.
double RunChildOnce(const char* which, int* threads) {
  QElapsedTimer clock;
  clock.start();
  QProcess child;
  child.start(gProgram, {QLatin1String(kChildOption) + QLatin1String(which)});
  if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return -1;
  const double milliseconds = clock.nsecsElapsed() / 1e6;
  *threads = child.readAllStandardOutput().trimmed().toInt();
  return milliseconds;
}

void StartChild(benchmark::State& state, const char* which) {
  int threads = 0;
  for (auto _ : state)
    if (RunChildOnce(which, &threads) < 0) state.SkipWithError("the child failed");
  state.counters["threads"] = threads;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int RunChild(const QString& which) {
  int qtArgc = 1;
  char name[] = "window_bench";
  char* qtArgv[] = {name, nullptr};
  QApplication application(qtArgc, qtArgv);
  UseDesktopStyle();  // as the program starts, for both windows
  std::unique_ptr<QMainWindow> window;
  if (which == QLatin1String("window")) {
    window = NewProgramWindow();
  } else {
    window = std::make_unique<QMainWindow>();
    BuildBareWindow(*window);
  }
  window->show();
  Settle();
  const qsizetype threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
  std::printf("%d\n", int(threads));
  return 0;
}

void BM_Window_StartUp(benchmark::State& state) { StartChild(state, "window"); }
BENCHMARK(BM_Window_StartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_BareStartUp(benchmark::State& state) { StartChild(state, "bare"); }
BENCHMARK(BM_Baseline_BareStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both children in turn, each first every other time, so a change of load on the machine
// falls on both alike: their median start-ups and the ratio of the two medians.
void BM_Window_StartUpAgainstBare(benchmark::State& state) {
  std::vector<double> window, bare;
  int threads = 0;
  for (auto _ : state) {
    const bool windowFirst = window.size() % 2 == 0;
    for (const char* which : windowFirst ? std::array{"window", "bare"} : std::array{"bare", "window"}) {
      const double milliseconds = RunChildOnce(which, &threads);
      if (milliseconds < 0) state.SkipWithError("the child failed");
      (which[0] == 'w' ? window : bare).push_back(milliseconds);
    }
  }
  if (window.empty()) return;
  state.counters["window_ms"] = Median(window);
  state.counters["bare_ms"] = Median(bare);
  state.counters["ratio"] = Median(window) / Median(bare);
}
BENCHMARK(BM_Window_StartUpAgainstBare)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two windows built again inside a running program (fonts and style loaded).
void BM_Window_WarmStartUp(benchmark::State& state) {
  PaintCounter counter(state);
  for (auto _ : state) {
    const auto form = NewProgramWindow();
    form->show();
    Settle();
  }
}
BENCHMARK(BM_Window_WarmStartUp)->Unit(benchmark::kMillisecond);

void BM_Baseline_BareWarmStartUp(benchmark::State& state) {
  PaintCounter counter(state);
  for (auto _ : state) {
    QMainWindow window;
    BuildBareWindow(window);
    window.show();
    Settle();
  }
}
BENCHMARK(BM_Baseline_BareWarmStartUp)->Unit(benchmark::kMillisecond);

// The floor under the window's re-build: its widgets alone, as Qt's own classes.
void BM_Baseline_PlainCopyWarmStartUp(benchmark::State& state) {
  const PlainWindow plain = [] {
    const auto form = NewProgramWindow();
    form->show();
    Settle();
    return RecordWindow(*form);
  }();
  PaintCounter counter(state);
  for (auto _ : state) {
    QMainWindow window;
    BuildPlainWindow(window, plain);
    window.show();
    Settle();
  }
}
BENCHMARK(BM_Baseline_PlainCopyWarmStartUp)->Unit(benchmark::kMillisecond);

// One action on a control of the window per iteration (given the iteration's number) and
// every paint it causes.
template <typename W, typename Action>
void DriveWindow(benchmark::State& state, const char* control, Action action) {
  auto form = ProcessedWindow();
  W* target = Child<W>(*form, control);  // found once: a search of the window is no part of a step
  PaintCounter counter(state);
  int step = 0;
  for (auto _ : state) {
    action(*target, ++step);
    Settle();
  }
}

void BM_Window_ScrollStep(benchmark::State& state) {
  // The range runs from -320 to 0.
  DriveWindow<QScrollBar>(state, "ScrollBar1", [](QScrollBar& bar, int step) { bar.setValue(-(step & 1)); });
}
BENCHMARK(BM_Window_ScrollStep)->Unit(benchmark::kMicrosecond);

// The engine's part of a scroll step on a copy of the window's workspace: the source drawn
// at the new place, its grey captured, the preview quantized.
void BM_Baseline_ScrollStepEngine(benchmark::State& state) {
  auto form = ProcessedWindow();
  auto ws = std::make_unique<Workspace>(form->Work());
  QuietHost host;
  PaintCounter counter(state);
  int step = 0;
  for (auto _ : state) {
    ws->SourceView.DrawPicture(ws->SourcePicture, -(++step & 1), 0);
    CaptureLuma(*ws, host);
    QuantizePreview(*ws, DitherKind::Ordered4, true);
    benchmark::DoNotOptimize(ws->PreviewView.Bits());
  }
}
BENCHMARK(BM_Baseline_ScrollStepEngine)->Unit(benchmark::kMicrosecond);

// Alternates between two cells, so each move changes the box.
void BM_Window_HoverMove(benchmark::State& state) {
  DriveWindow<QWidget>(state, "Image3", [](QWidget& view, int step) { SendMove(&view, (step & 1) ? 100 : 108, 50); });
}
BENCHMARK(BM_Window_HoverMove)->Unit(benchmark::kMicrosecond);

void BM_Baseline_HoverEngine(benchmark::State& state) {
  auto form = ProcessedWindow();
  auto ws = std::make_unique<Workspace>(form->Work());
  int step = 0;
  PaintCounter counter(state);
  for (auto _ : state) {
    HoverCell(*ws, (++step & 1) ? 100 : 108, 50);
    benchmark::DoNotOptimize(ws->ResultView.Bits());
  }
}
BENCHMARK(BM_Baseline_HoverEngine)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (first.startsWith(QLatin1String(kChildOption))) return RunChild(first.mid(int(std::strlen(kChildOption))));
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  UseDesktopStyle();  // as the program runs
  gProgram = QCoreApplication::applicationFilePath();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
