// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/info_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "capture/frame_handler.h"
#include "mainwindow/decorations.h"
#include "mainwindow/twips.h"
#include "shared/styled_line.h"

namespace kelvora::mainwindow {

namespace {

// Where the page lines start, how wide they are and the step between rows, all in twips; Px turns
// them into pixels.
constexpr double kFirstLineLeft = 600;
constexpr double kFirstLineTop = 1300;
constexpr double kLineWidth = 14000;
constexpr double kRowHeight = 300;
// The frame around the lines, clear of the banner at the smallest window.
constexpr double kFrameLeft = 420;
constexpr double kFrameTop = 1140;
constexpr double kFrameWidth = 14400;
constexpr double kFrameHeight = 6300;
// The banner's size in twips; Layout and PlaceLinks place the banner and the links from it.
constexpr double kBannerWidth = 9195;
constexpr double kBannerHeight = 2670;
// The layout reads the mail link's width for the history link's place too.
constexpr double kMailLinkWidth = 2895;
// Only the mail link is given this height; the history link takes its caption's size through
// adjustSize.
constexpr double kLinkHeight = 255;

const QColor kHistoryLinkColor(0, 0, 128);
const QColor kMailLinkColor(0, 0, 255);

QFont LinkFont() { return VerdanaFont(8.25, false, false, true); }

// Copies the palette and changes only the WindowText role, the one a QLabel draws its text with,
// so the other roles stay as inherited.
void SetTextColor(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, color);
  w->setPalette(p);
}

// The 16 x 16 icon of the history link: a page with a few written rows.
class HistoryPageIcon : public QWidget {
 public:
  explicit HistoryPageIcon(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  // A 16 x 16 page: the outline spans x 2..13 and y 0..15, and the loop draws four rows at y = 3,
  // 6, 9 and 12 from x 4 to 11. Antialiasing is off so the one-pixel lines stay sharp.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(255, 255, 230));
    p.drawRect(2, 0, 11, 15);
    p.setPen(QColor(52, 153, 254));
    for (int y = 3; y <= 12; y += 3) p.drawLine(4, y, 11, y);
  }
};

// The 14 x 11 envelope of the mail link.
class EnvelopeIcon : public QWidget {
 public:
  explicit EnvelopeIcon(QWidget* parent) : QWidget(parent) { setFixedSize(14, 11); }

 protected:
  // The outline fills the whole 14 x 11 widget; the two lines run from the top corners to (7, 6)
  // and form the flap.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(Qt::white);
    p.drawRect(0, 0, 13, 10);
    p.drawLine(0, 0, 7, 6);
    p.drawLine(13, 0, 7, 6);
  }
};

// The size is parsed with the C locale, so "8.25" reads the same in every locale; a size of 0 or
// less leaves the font's own size. The SansSerif hint picks a fallback when the named family is
// missing.
QFont LineFont(const QString& line) {
  QFont f(shared::StyledLineFont(line));
  f.setStyleHint(QFont::SansSerif);
  const float size = shared::StyledLineSize(line, QLocale::c());
  if (size > 0) f.setPointSizeF(size);
  f.setBold(shared::StyledLineBold(line));
  f.setUnderline(shared::StyledLineUnderline(line));
  return f;
}

}  // namespace

QString SupportMailAddress() { return QString(capture::kSupportMailAddress); }

QString WebAddress() { return QStringLiteral("https://kelvora.example/"); }

// Each line is "font|size|style|text". The list holds exactly kInfoLineCount (20) entries, and
// only index 6 depends on setupDone. The "&&" in the company line becomes "&" in BuildFromLines.
QStringList InfoPageLines(bool setupDone) {
  const QString blank = QStringLiteral("Verdana|10|normal| ");
  QStringList lines;
  lines
      << QStringLiteral("Verdana|18|fett|Kelvora") << blank
      << QStringLiteral(
             "Verdana|10|fettunderline|This program provides a simple interface to monitor the IEC 61850 SV")
      << blank << blank << QStringLiteral("Verdana|10|normalunderline|Short description:")
      << (setupDone ? QStringLiteral("Verdana|10|normal|- select 'Setup' for configuration")
                    : QStringLiteral("Verdana|10|fett|- select first 'Setup' for configuration of network "
                                     "adapters and look for SV ethernet streams"))
      << QStringLiteral("Verdana|10|normal|- select 'Values' for direct view on the values")
      << QStringLiteral("Verdana|10|normal|- select 'Phases' for observing phase angles")
      << QStringLiteral("Verdana|10|normal|- select 'Waveforms' for looking on the waveforms of the signals")
      << QStringLiteral(
             "Verdana|10|normal|- select 'Recorder' for long time running value recording on hard disk up to "
             "two sources")
      << QStringLiteral(
             "Verdana|10|normal|- select 'Report' for a brief report of the filtered UDP packet acc. IEC "
             "61850.9.2LE (SV)")
      << blank << QStringLiteral("Verdana|10|normal|- select 'Exit' to exit this program") << blank << blank
      << blank << blank << QStringLiteral("Verdana|10|fett|Valdrex GmbH && Co. KG")
      << QStringLiteral("Verdana|10|normal|") + WebAddress();
  return lines;
}

// With version "1.2" the link is "mailto:" + address + "?subject=Support question for Kelvora
// IEC61850.9.2LE version: 1.2".
QString SupportMailLink(const QString& programVersion) {
  return QStringLiteral("mailto:") + SupportMailAddress() +
         QStringLiteral("?subject=Support question for Kelvora IEC61850.9.2LE version: ") + programVersion;
}

LinkLabel::LinkLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
  setFont(LinkFont());
}

// The base handler runs first. clicked fires only when the left button is released inside the
// label, so a press dragged out of it does nothing.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

// Every widget is parented to the page, which deletes it. The lines get their place and text in
// BuildFromLines, and the banner and links get theirs in Layout.
InfoPage::InfoPage(QWidget* page, shared::Dialogs& dialogs, QString programVersion, Hooks hooks)
    : dialogs_(dialogs), programVersion_(std::move(programVersion)), hooks_(std::move(hooks)) {
  banner_ = new BannerPicture(page);
  banner_->setObjectName(QStringLiteral("Picture4"));
  PlaceTwips(banner_, 0, 0, kBannerWidth, kBannerHeight);

  frame_ = new BoxShape(page, QColor(52, 153, 254));
  frame_->setObjectName(QStringLiteral("Shape4"));
  PlaceTwips(frame_, kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight);

  for (int i = 0; i < kInfoLineCount; ++i) {
    auto* line = new QLabel(page);
    line->setObjectName(QStringLiteral("Label1(%1)").arg(i));
    line->setAttribute(Qt::WA_TranslucentBackground);
    line->setTextFormat(Qt::PlainText);
    lines_[static_cast<size_t>(i)] = line;
  }

  historyLink_ = new LinkLabel(QStringLiteral("Revisionhistory"), page);
  historyLink_->setObjectName(QStringLiteral("Label4"));
  historyLink_->setToolTip(QStringLiteral("shows the history of the program"));
  SetTextColor(historyLink_, kHistoryLinkColor);
  historyLink_->adjustSize();
  historyIcon_ = new HistoryPageIcon(page);
  historyIcon_->setObjectName(QStringLiteral("Image3"));

  mailLink_ = new LinkLabel(SupportMailAddress(), page);
  mailLink_->setObjectName(QStringLiteral("Label3(0)"));
  mailLink_->setToolTip(QStringLiteral("sends an email to the support team of this program"));
  SetTextColor(mailLink_, kMailLinkColor);
  mailLink_->resize(Px(kMailLinkWidth), Px(kLinkHeight));
  mailIcon_ = new EnvelopeIcon(page);
  mailIcon_->setObjectName(QStringLiteral("Image2"));

  // The label is the context object, so each connection ends with its label.
  QObject::connect(historyLink_, &LinkLabel::clicked, historyLink_, [this] { HistoryLinkClicked(); });
  QObject::connect(mailLink_, &LinkLabel::clicked, mailLink_, [this] { MailLinkClicked(); });
}

void InfoPage::BuildInfoPage(bool setupDone) { BuildFromLines(InfoPageLines(setupDone)); }

// Stores the lines for HideBlankRows, then places the first label at 600, 1300 twips, 14000 wide,
// keeping its current height; every other label is moved relative to that label's position.
void InfoPage::BuildFromLines(const QStringList& lines) {
  texts_ = lines;
  QLabel* first = lines_[0];
  first->setGeometry(Px(kFirstLineLeft), Px(kFirstLineTop), Px(kLineWidth), first->height());
  if (hooks_.selectInfoTab) hooks_.selectInfoTab();

  int row = 0;
  // Stops at the shorter of the 20 labels and the given lines; extra lines are ignored and labels
  // past the list keep what they had.
  for (int i = 0; i < kInfoLineCount && i < texts_.size(); ++i) {
    const QString& line = texts_[i];
    // An empty string takes no row, so the lines after it close up, while a " " line keeps its row
    // with a hidden label. For "A", "", "B", B sits at row 2, 300 twips below A.
    if (line.isEmpty()) continue;
    ++row;
    QLabel* label = lines_[static_cast<size_t>(i)];
    label->move(first->x(), first->y() + Px(kRowHeight * (row - 1)));
    label->setFont(LineFont(line));
    // Captions write a literal "&" doubled.
    const QString text = shared::StyledLineText(line);
    label->setText(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")));
    label->adjustSize();
    label->show();
    if (text == QLatin1String(" ")) label->hide();
  }
}

// The same blank test as BuildFromLines, run again after the tab strip has shown every control of
// the tab.
void InfoPage::HideBlankRows() {
  for (int i = 0; i < kInfoLineCount && i < texts_.size(); ++i) {
    if (!texts_[i].isEmpty() && shared::StyledLineText(texts_[i]) == QLatin1String(" ")) {
      lines_[static_cast<size_t>(i)]->hide();
    }
  }
}

// For W = 15000: right = 14550 - 2895 = 11655, the history icon sits 500 twips left of it at
// 11155, and the mail link and its icon sit 500 and 200 twips right of the banner's left edge. All
// four share the top bannerTop + bannerHeight.
void InfoPage::PlaceLinks(double W, double bannerLeft, double bannerTop, double bannerHeight) {
  const double linkTop = bannerTop + bannerHeight;
  const double right = 0.97 * W - kMailLinkWidth;
  historyLink_->move(Px(right), Px(linkTop));
  historyIcon_->move(Px(right - 500), Px(linkTop));
  mailLink_->move(Px(bannerLeft + 500), Px(linkTop));
  mailIcon_->move(Px(bannerLeft + 200), Px(linkTop));
}

void InfoPage::Leave(const views::TabChange&) { banner_->hide(); }

// Always true, so entering Info never sends the tab change on to Setup.
bool InfoPage::Enter(const views::TabChange&) {
  banner_->show();
  HideBlankRows();
  return true;
}

// For a 15000 x 10000 twip area: bannerLeft = 14550 - 9195 = 5355 and bannerTop = 10000 - 4005 =
// 5995. The links then sit at 8665, leaving 1335 twips below them.
void InfoPage::Layout(const views::PageArea& area) {
  // The banner's right edge at 97 % of the width, half its height free
  // below it; the two links share one line under it.
  const double bannerLeft = 0.97 * area.width - kBannerWidth;
  const double bannerTop = area.height - 1.5 * kBannerHeight;
  banner_->move(Px(bannerLeft), Px(bannerTop));
  PlaceLinks(area.width, bannerLeft, bannerTop, kBannerHeight);
}

// Banner first, then the twenty lines in index order, then the frame, the links and their icons;
// AddPage registers each of them with the Info tab.
std::vector<QWidget*> InfoPage::Controls() const {
  std::vector<QWidget*> out{banner_};
  out.insert(out.end(), lines_.begin(), lines_.end());
  out.insert(out.end(), {frame_, historyLink_, historyIcon_, mailLink_, mailIcon_});
  return out;
}

void InfoPage::MailLinkClicked() {
  // Nothing to tell when no mail program takes the link.
  (void)dialogs_.OpenWithShell(SupportMailLink(programVersion_));
}

// When no hook is set, a click on the history link does nothing.
void InfoPage::HistoryLinkClicked() {
  if (hooks_.showRevisionHistory) hooks_.showRevisionHistory();
}

}  // namespace kelvora::mainwindow
