#pragma once
// "Screens…": the 64 screens as small results, 8 to a row, those holding work named after
// their picture, the current one framed. A click chooses a screen; Play shows the screens
// holding work in turn at the rate chosen (kept between runs), looping. It follows the work
// through Follow(), which repaints only the screens that changed.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Conversion.h"

class QPushButton;
class QScrollArea;
class QSpinBox;
class ScreenGrid;

class ScreensWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTileWidth = kViewWidth / 4;    // 80: every 2 x 4 fat pixels one
  static constexpr int kTileHeight = kViewHeight / 4;  // 50
  static constexpr int kMinRate = 1, kMaxRate = 50;    // frames per second

  ScreensWindow(const Conversion& conversion, QWidget* parent);
  // Compares the work with what the window shows and repaints the screens that differ.
  void Follow();
  // Screens drawn again since the window was made (a tile's picture, name or frame).
  int TilesRepainted() const { return repainted_; }
  int Rate() const;  // frames per second
  void SetRate(int fps);
  bool Playing() const { return timer_.isActive(); }
  void Play();
  void Stop();
  // When each frame of the last Play was shown, in ms from its start.
  const std::vector<qint64>& FrameTimes() const { return frameTimes_; }
  // Where screen n's tile lies in the grid widget.
  QRect TileRect(int screen) const;
  // The tile with its frame and name: what a change repaints.
  QRect PlaceRect(int screen) const;
  QWidget* Grid() const;

 signals:
  // A click on a screen, or Play reaching it.
  void ScreenChosen(int screen);
  void ShowSourceAsked(int screen);

 protected:
  void hideEvent(QHideEvent* event) override;
  // Escape closes it, as it closes the dialogs (and so stops Play).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class ScreenGrid;
  struct Tile {
    QImage picture;                      // kTileWidth x kTileHeight
    std::vector<std::uint8_t> cells;     // as last drawn; empty: never
    bool work = false;
    QString name;
    std::string path;  // of the source the name was made from
    int gifFrame = -1;
  };
  void DrawTile(int screen, Tile& tile);
  void Step();
  void ShowButtons();

  const Conversion& conversion_;
  ScreenGrid* grid_;
  QScrollArea* scroll_ = nullptr;  // round the grid only on a screen too small for it
  QPushButton* play_;
  QPushButton* source_;
  QSpinBox* rate_;
  QTimer timer_;
  QElapsedTimer playing_;
  std::vector<qint64> frameTimes_;
  std::array<Tile, kScreens> tiles_;
  std::vector<std::uint8_t> codebook_;  // as the tiles were drawn with
  int current_ = -1;
  int repainted_ = 0;
};
