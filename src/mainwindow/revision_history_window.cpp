// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/revision_history_window.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <array>

#include "mainwindow/twips.h"

namespace kelvora::mainwindow {

namespace {

const QColor kWindowBlue(52, 153, 254);

// The history, oldest first. Room for 201 lines; the entries left empty at
// the end add nothing.
constexpr int kHistoryCapacity = 201;

// Each non-empty entry becomes one line of the text. A lone blank " " is kept as a line and
// separates the revisions; an empty string would be skipped by BuildRevisionHistory.
const char* const kHistory[] = {
    "Revision 2.0 dated 22.07.2010",
    "This program monitors the sampled values of a merging unit",
    "after IEC 61850-9-2 LE on the station bus.",
    " ",
    "Revision 2.1 major release dated 27.09.2010",
    "- recording of the values on hard disk;",
    "- phasor diagram of all eight channels;",
    " ",
    "Revision 2.1.1 dated 06.10.2010",
    "- report of a single frame with its hex dump;",
    " ",
    "Revision 2.1.2 dated 04.11.2010",
    "- last used tab is registered;",
    " ",
    "Revision 2.1.3 dated 12.11.2010",
    "- samplings fixed to 400 equal 0.1s;",
    " ",
    "Revision 2.1.4 dated 20.11.2010",
    "- error log of lost samples after a recording;",
    " ",
    "Revision 2.1.5 dated 05.12.2010",
    "- waveforms can be printed;",
    " ",
    "Revision 2.2 major release dated 24.06.2011",
    "- two streams can be recorded at the same time;",
    "- recording in COMTRADE format;",
    " ",
    "Revision 2.2i major release dated 02.09.2011",
    "- stream finder lists the svIDs on the bus;",
    " ",
    "Revision 2.21 dated 18.08.2011",
    "- real-time value of one channel;",
    " ",
    "Revision 2.22 dated 27.09.2011",
    "- DC component shown beside the RMS values;",
    " ",
    "Revision 2.3 dated 05.10.2011",
    "- 'Exit' waits for ending aquiring samples;",
    "- 'Setup' gives the opportunity to change the units (A,mA and kV,V,mV) to check",
    "  small signals, but take care, the recording has the same unit;",
    " ",
    "Revision 2.3a dated 18.10.2011",
    "- the report can be printed;",
    " ",
    "Revision 2.3b dated 14.11.2011",
    "- due to libary restrictions only 32767 lines recordable in EXCEL format;",
    " ",
    "Revision 2.3.1 dated 21.11.2011",
    "- no-data message closes itself after 30 seconds;",
    " ",
    "Revision 2.3.2 dated 14.02.2012",
    "- trend view of a finished text recording;",
    " ",
    "Revision 2.3.3 dated 17.02.2012",
    "- number format of the shown values selectable;",
    " ",
    "Revision 2.3.4 dated 05.03.2012",
    "- window can be enlarged, the values grow with it;",
    " ",
    "Revision 2.3.5 dated 20.06.2012",
    "- internal treshhold for zero values decreased;",
};

// A list that grows past kHistoryCapacity entries stops the build here instead of running.
static_assert(std::size(kHistory) <= kHistoryCapacity);

// The 32 x 32 light bulb in the white box's corner.
class BulbIcon : public QWidget {
 public:
  // The fixed 32 x 32 size matches the drawing below, whose coordinates all lie between 0 and 32.
  explicit BulbIcon(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }

 protected:
  // The painting draws a glass circle 18 wide at the top, then a grey base from y 20 to 27 with a
  // line across it at y 23, and a short line under it at y 29.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(160, 120, 0), 1.2));
    p.setBrush(QColor(255, 230, 80));
    p.drawEllipse(QRectF(7, 2, 18, 18));
    p.setBrush(QColor(170, 170, 170));
    p.drawRect(QRectF(11.5, 20, 9, 7));
    p.setPen(QColor(110, 110, 110));
    p.drawLine(QPointF(11.5, 23), QPointF(20.5, 23));
    p.drawLine(QPointF(13, 29), QPointF(19, 29));
  }
};

}  // namespace

// The lines are appended to whatever `text` already holds, each followed by "\r\n", so a built
// history always ends with a line break.
void BuildRevisionHistory(QString& text) {
  for (const char* line : kHistory) {
    if (*line == '\0') continue;
    text += QString::fromUtf8(line);
    text += QStringLiteral("\r\n");
  }
}

RevisionHistoryWindow::RevisionHistoryWindow(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("Revisionhistory"));
  setWindowTitle(QStringLiteral("Revision history"));
  // A fixed border without minimize and maximize buttons.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  // All sizes and positions in this constructor are given in twips and turned into pixels by Px
  // and TwipsRect. The fixed size keeps the user from resizing the dialog.
  setFixedSize(Px(10605), Px(5580));
  setFont(VerdanaFont(8.25));
  setModal(true);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("TabStrip1"));
  tabs_->setGeometry(TwipsRect(0, 0, 10575, 5535));
  tabs_->setFont(VerdanaFont(8.25));
  // The page has no parent until addTab places it in the tab widget, which then owns it.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabStrip1Page"));
  tabs_->addTab(page, QStringLiteral("revision history"));

  // The white box only shows its colour because autoFillBackground makes Qt paint its background.
  box_ = new QWidget(page);
  box_->setObjectName(QStringLiteral("Picture1"));
  box_->setGeometry(TwipsRect(120, 240, 8775, 4515));
  box_->setAutoFillBackground(true);
  SetBackground(box_, Qt::white);
  // The bulb gets no geometry of its own, so it sits at the box's top left, at position 0,0.
  new BulbIcon(box_);

  heading_ = new QLabel(QStringLiteral("Did you know, that"), box_);
  heading_->setObjectName(QStringLiteral("Label1"));
  heading_->setFont(VerdanaFont(8.25, true));
  heading_->setGeometry(TwipsRect(540, 180, 2655, 255));

  // There is no wrapping, so a long line scrolls sideways. The vertical scroll bar is always
  // shown, even when the text fits.
  text_ = new QPlainTextEdit(box_);
  text_->setObjectName(QStringLiteral("Text1"));
  text_->setFrameShape(QFrame::NoFrame);
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setGeometry(TwipsRect(50, 720, 8655, 3600));
  SetBackground(text_, Qt::white);

  // The button belongs to the page, not the box. At x 9240 it stands right of the box, which ends
  // at 120 + 8775 = 8895.
  ok_ = new QPushButton(QStringLiteral("&OK"), page);
  ok_->setObjectName(QStringLiteral("cmdOK"));
  ok_->setGeometry(TwipsRect(9240, 4680, 1215, 375));
  // Default button: Enter presses it; Esc rejects the dialog, which closes
  // it the same way.
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  // Form load: the text, then the colours.
  QString history;
  BuildRevisionHistory(history);
  // BuildRevisionHistory ends its lines with "\r\n". Only a copy is rewritten to "\n" line ends
  // for the edit; `history` itself is left as it is.
  text_->setPlainText(QString(history).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // The colours are set after the text. The window is blue around a white page, and it fills its
  // own background only with autoFillBackground set.
  SetBackground(this, kWindowBlue);
  setAutoFillBackground(true);
  page->setAutoFillBackground(true);
  SetBackground(page, Qt::white);
}

}  // namespace kelvora::mainwindow
