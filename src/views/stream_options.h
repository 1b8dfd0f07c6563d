// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two stream IDs of the Setup tab as the measurement tabs see them, and
// the pair of stream options with which each of those tabs picks the stream
// it shows.

#include <QObject>
#include <QString>
#include <array>
#include <functional>

#include "capture/acquisition_commands.h"
#include "shared/sample_data.h"

class QButtonGroup;
class QRadioButton;
class QWidget;

namespace kelvora::views {

class ElidedRadioButton;

// The texts of the two Setup stream-ID boxes (Text1(12) and Text1(14)): each
// an svID as shown to a person (shared/sv_id_text.h).
struct StreamIdBoxes {
  std::function<QString()> First;
  std::function<QString()> Second;
};

// A stream option Option3(optionIndex) was selected. Even indices 0, 2, 4
// make the first Setup ID stream 1, odd indices 1, 3, 5 the second; the
// Report tab's pair (6, 7) changes nothing. A running capture is not
// restarted: the frame handler reads the slots at every frame.
void ApplyStreamOption(int optionIndex, const QString& firstId, const QString& secondId,
                       capture::AcquisitionCommands& acquisition);

// Option3(first) and Option3(first + 1), exclusive between themselves only.
// Selecting one, by the user or from code, applies it.
class StreamOptionPair : public QObject {
  Q_OBJECT

 public:
  // The first option's design rectangle in twips; the second stands `step`
  // twips below it, equally large.
  struct Place {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double step = 0;
  };

  StreamOptionPair(QWidget* parent, int firstIndex, Place place, capture::AcquisitionCommands& acquisition,
                   StreamIdBoxes ids);

  QRadioButton* Option(int k) const;
  // The ID the selected option stands for.
  QString SelectedId() const;
  bool SecondSelected() const;

  // The caption of option k: the ID of its box, or a note that there is none.
  // A caption wider than the option is elided, whole in its tooltip.
  void SetCaption(int k, const QString& caption);
  // The tab is entered: the first option shows, the shown stream's option is
  // selected, and the second shows once the second box holds an ID.
  void Show();
  void Hide();
  // Start-up: stream 1 is the first ID box.
  void SelectFirst();

 private:
  QString Id(int k) const;

  capture::AcquisitionCommands& acquisition_;
  StreamIdBoxes ids_;
  std::array<ElidedRadioButton*, shared::kStreamCount> options_{};
  QButtonGroup* group_ = nullptr;
};

}  // namespace kelvora::views
