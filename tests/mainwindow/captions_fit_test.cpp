// SPDX-License-Identifier: GPL-3.0-or-later
// No caption of the window is cut: with the faces this machine has (Verdana
// or its stand-in), each label's, box's and button's text fits the control's
// width, on every tab, at the smallest window and at a large one.

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "mainwindow/main_window_fixture.h"
#include "views/controls/fit_text.h"

namespace kelvora::testing {
namespace {

class CaptionsFitTest : public MainWindowTest {};

// The text as shown: an "&" marks the access key and takes no room.
QString Shown(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// Room the control leaves its text: a check box or option button gives part
// of its width to its indicator.
int TextRoom(const QWidget* w) {
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
    const bool check = qobject_cast<const QCheckBox*>(w) != nullptr;
    const QStyle* s = w->style();
    const int indicator =
        s->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, w);
    const int spacing = s->pixelMetric(
        check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    return w->width() - indicator - spacing;
  }
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    return label->contentsRect().width() - 2 * label->margin() - 2 * label->indent() * (label->indent() > 0);
  }
  return w->width() - 8;  // a push button's frame and padding
}

TEST_F(CaptionsFitTest, EveryCaptionFitsItsControl) {
  Store(QStringLiteral("FilterContentString"), QStringLiteral("KelvoraMU0101"));
  // Channel names as long as the name boxes take (21 characters), in wide letters.
  Store(QStringLiteral("DataName A"), QStringLiteral("WMWMWMWMWMWMWMWMWMWMW"));
  Store(QStringLiteral("DataName H"), QStringLiteral("Busbar feeder 03 - UN"));
  Start(QSize(1920, 1200));
  int checked = 0;
  for (const QSize size : {QSize(1024, 768), QSize(1600, 1200)}) {
    window->showNormal();
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->resize(size - frame);
    QApplication::processEvents();
    window->LayoutMainForm();
    for (int tab = mainwindow::kTabInfo; tab <= mainwindow::kTabSetup; ++tab) {
      window->Tabs()->Select(tab);
      QApplication::processEvents();
      for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
          // Wrapped texts, pictures and texts that shrink to fit are no captions.
          if (label->wordWrap() || label->textFormat() == Qt::RichText ||
              dynamic_cast<views::FitLabel*>(label))
            continue;
          text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
          if (button->objectName().startsWith(QStringLiteral("CWButton")) ||
              button->objectName() == QStringLiteral("Command2"))
            continue;  // the round RUN buttons fit their own captions
          // A name that shrinks to fit its box (fit_text_test checks it whole).
          if (dynamic_cast<views::FitCheckBox*>(button)) continue;
          text = button->text();
        } else {
          continue;
        }
        text = Shown(text);
        if (text.isEmpty() || text.contains(QLatin1Char('\n'))) continue;
        ++checked;
        const int needed = w->fontMetrics().horizontalAdvance(text);
        EXPECT_LE(needed, TextRoom(w))
            << size.width() << " tab " << tab << ": " << w->objectName().toStdString() << " \""
            << text.toStdString() << "\"";
      }
    }
  }
  // Every tab has captions: the check saw them.
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace kelvora::testing
