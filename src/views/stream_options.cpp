// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/stream_options.h"

#include <QButtonGroup>
#include <QRadioButton>

#include "shared/sv_id_text.h"
#include "views/controls/elided_text.h"
#include "views/controls/twips.h"

namespace kelvora::views {

void ApplyStreamOption(int optionIndex, const QString& firstId, const QString& secondId,
                       capture::AcquisitionCommands& acquisition) {
  if (optionIndex < 0 || optionIndex > 5) return;  // the Report pair is read by its analysis
  // Even indices stand for the first box. For example, option 3 is odd, so the second ID goes to
  // slot 0, the first ID to slot 1, and the selected stream becomes 2.
  const bool firstIsShown = optionIndex % 2 == 0;
  const QString& shown = firstIsShown ? firstId : secondId;
  const QString& other = firstIsShown ? secondId : firstId;
  // Slot 0 always gets the shown ID and slot 1 the other; the selected-stream number (1 or 2)
  // tells which box that shown ID came from.
  acquisition.SetStreamId(0, shared::SvIdBytes(shown));
  acquisition.SetStreamId(1, shared::SvIdBytes(other));
  acquisition.SetSelectedStream(firstIsShown ? 1 : 2);
}

StreamOptionPair::StreamOptionPair(QWidget* parent, int firstIndex, Place place,
                                   capture::AcquisitionCommands& acquisition, StreamIdBoxes ids)
    : QObject(parent), acquisition_(acquisition), ids_(std::move(ids)) {
  group_ = new QButtonGroup(this);
  for (int k = 0; k < shared::kStreamCount; ++k) {
    auto* option = new ElidedRadioButton(parent);
    option->setObjectName(QStringLiteral("Option3(%1)").arg(firstIndex + k));
    option->setFont(VerdanaFont(9.75));
    option->setToolTip(QStringLiteral("select the station ID to aquire his values"));
    PlaceTwips(option, place.left, place.top + place.step * k, place.width, place.height);
    group_->addButton(option, firstIndex + k);
    options_[static_cast<size_t>(k)] = option;
  }
  // idToggled reports both the button being unchecked and the one being checked, so only the
  // checked one is applied, once per switch. Ids are firstIndex + k, so the Report pair's 6 and 7
  // reach ApplyStreamOption and are ignored there.
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) ApplyStreamOption(id, Id(0), Id(1), acquisition_);
  });
}

QString StreamOptionPair::Id(int k) const {
  // A box without a function yields an empty ID, which Show takes as no second stream.
  const auto& box = k == 0 ? ids_.First : ids_.Second;
  return box ? box() : QString();
}

QRadioButton* StreamOptionPair::Option(int k) const { return options_[static_cast<size_t>(k)]; }

QString StreamOptionPair::SelectedId() const { return Id(SecondSelected() ? 1 : 0); }

bool StreamOptionPair::SecondSelected() const { return options_[1]->isChecked(); }

void StreamOptionPair::SetCaption(int k, const QString& caption) {
  if (k >= 0 && k < shared::kStreamCount) options_[static_cast<size_t>(k)]->SetCaption(caption);
}

void StreamOptionPair::Show() {
  options_[0]->show();
  // Selected stream 1 checks the first option and any other value the second. Checking from code
  // goes through idToggled like a click, so a changed selection is applied at once.
  options_[acquisition_.SelectedStream() == 1 ? 0 : 1]->setChecked(true);
  if (!Id(1).isEmpty()) options_[1]->show();
}

void StreamOptionPair::Hide() {
  for (ElidedRadioButton* option : options_) option->hide();
}

// As in Show, this check is applied through the group, putting the first box's ID into slot 0.
void StreamOptionPair::SelectFirst() { options_[0]->setChecked(true); }

}  // namespace kelvora::views
