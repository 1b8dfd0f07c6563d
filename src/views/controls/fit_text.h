// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Texts that must be read whole: a number, a file name. Where the text is
// wider than its place (a long path, a value in millivolts, a face wider
// than the design's), the font shrinks until the whole text fits, as a
// cut-off number or name would read as another one.

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QString>

namespace kelvora::views {

// Where the design's faces are missing, the installed faces whose widths
// fit the design's places stand in for them: Verdana by the condensed
// DejaVu Sans (the plain one runs a few per cent wider than Verdana and
// cuts captions), Courier New and MS Sans Serif likewise. Faces that are
// installed are left alone. Call once, after the application object exists.
void SubstituteMissingFaces();

// `font`, made smaller when `text` is wider than `width` pixels, never
// below 1 point; unchanged when the text fits.
QFont FontToFit(const QFont& font, const QString& text, double width);

// A label that draws its text in one line, shrunk to fit its width.
class FitLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A check box whose caption (a name the user chose) shrinks to fit beside
// its box.
class FitCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvora::views
