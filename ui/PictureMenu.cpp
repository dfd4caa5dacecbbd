/*
 * Fills a caller's menu with two exclusive groups of checkable items and a plain tone item between
 * them, and hands back the item pointers for later use. An item's position in its table is its
 * meaning: a click casts the index to the enum and runs the matching command, and
 * ShowPictureChoices casts the enum back to an index. The tables, the pointer arrays and the enums
 * must therefore keep one order.
 */
#include "PictureMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

struct Item {
  const char* name;
  const char* caption;
};

// Checkable items in one exclusive group, in order; choose(i) runs when item i is chosen.
template <std::size_t N>
void AddGroup(QMenu* menu, const Item (&items)[N], QAction** actions, const std::function<void(int)>& choose) {
  auto* group = new QActionGroup(menu);
  for (std::size_t i = 0; i < N; ++i) {
    actions[i] = menu->addAction(QString::fromUtf8(items[i].caption));
    actions[i]->setObjectName(QLatin1String(items[i].name));
    actions[i]->setCheckable(true);
    group->addAction(actions[i]);
    // Triggered rather than toggled: setChecked does not emit it, so ShowPictureChoices can move
    // the check without running a command.
    QObject::connect(actions[i], &QAction::triggered, menu, [choose, i] { choose(static_cast<int>(i)); });
  }
}

// In the order of FrameMode and of DitherKind.
constexpr Item kFrames[] = {{"ActualSize1", "&Actual size"}, {"Fit1", "F&it"}, {"Fill1", "Fi&ll"}};
constexpr Item kDithers[] = {{"DitherNone1", "&None"},
                             {"DitherOrdered41", "&Ordered 4 × 4"},
                             {"DitherOrdered81", "Ordered &8 × 8"},
                             {"DitherFloydSteinberg1", "&Floyd–Steinberg"},
                             {"DitherAtkinson1", "At&kinson"}};

}  // namespace

PictureMenuActions AddPictureItems(QMenu* menu, const PictureMenuCommands& commands) {
  PictureMenuActions actions{};
  AddGroup(menu, kFrames, actions.frames,
           [choose = commands.chooseFrame](int i) { choose(static_cast<FrameMode>(i)); });
  menu->addSeparator();
  actions.tone = menu->addAction(QStringLiteral("&Tone…"));
  actions.tone->setObjectName(QStringLiteral("Tone1"));
  QObject::connect(actions.tone, &QAction::triggered, menu, commands.openTone);
  menu->addSeparator();
  AddGroup(menu, kDithers, actions.dithers,
           [choose = commands.chooseDither](int i) { choose(static_cast<DitherKind>(i)); });
  ShowPictureChoices(actions, FrameMode::Actual, DitherKind::Ordered4);
  return actions;
}

void ShowPictureChoices(const PictureMenuActions& actions, FrameMode frame, DitherKind dither) {
  // The tone item stands for the whole set, since AddPictureItems fills it together with both
  // arrays.
  if (!actions.tone) return;
  actions.frames[static_cast<int>(frame)]->setChecked(true);
  actions.dithers[static_cast<int>(dither)]->setChecked(true);
}
