// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Info tab: twenty page lines written as styled text lines, the frame
// around them and two links under the banner, one to the revision history,
// one to a new mail to the support address. The page is built once at
// start-up; its hint line depends on whether the stream finder was ever
// used, so it changes only at the next start.
//
// The page owns its widgets but not their parent (the Info tab's page): the
// banner, with the links under it, and the page lines. Design names are the
// objectNames: "Picture4", "Label1(0)".."Label1(19)", "Shape4", "Label4",
// "Image3", "Label3(0)", "Image2".

#include <QLabel>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "shared/dialogs.h"
#include "views/tab_page.h"

namespace kelvora::mainwindow {

constexpr int kInfoLineCount = 20;

// Where support mail goes; the capture's debug message names it too.
QString SupportMailAddress();
// The closing line of the page.
QString WebAddress();

// The twenty page lines; line 6 is the bold hint to use Setup first until
// the stream finder has been opened once.
QStringList InfoPageLines(bool setupDone);

// The "mailto:" link of the mail label, with the version in its subject.
QString SupportMailLink(const QString& programVersion);

// A label that acts on a click of the left button.
class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(const QString& caption, QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class InfoPage : public views::TabPage {
 public:
  struct Hooks {
    // Selects the Info tab (a selection like the user's: the tab switch runs).
    std::function<void()> selectInfoTab;
    // Shows the revision history window; returns when it is closed.
    std::function<void()> showRevisionHistory;
  };

  InfoPage(QWidget* page, shared::Dialogs& dialogs, QString programVersion, Hooks hooks);

  // Fills the lines and lays them out, one row of 300 twips per line that is
  // not empty; a blank line keeps its row free with a hidden label.
  void BuildInfoPage(bool setupDone);
  // Builds from given lines; BuildInfoPage passes InfoPageLines.
  void BuildFromLines(const QStringList& lines);

  // The tab strip shows every control of the tab on a selection; the blank
  // rows are hidden again so that the page stays as it was built.
  void HideBlankRows();

  // The links' line under the banner: the mail link under the banner's left
  // part, the revision history link towards its right (twips; W is the tab
  // strip's width).
  void PlaceLinks(double W, double bannerLeft, double bannerTop, double bannerHeight);

  // TabPage
  std::vector<QWidget*> Controls() const override;
  void Leave(const views::TabChange& change) override;
  // The banner shows; the blank rows stay hidden.
  bool Enter(const views::TabChange& change) override;
  // The banner stands in the bottom right part of the page.
  void Layout(const views::PageArea& area) override;

  QLabel* Line(int index) const { return lines_[static_cast<size_t>(index)]; }
  const QStringList& LineTexts() const { return texts_; }
  LinkLabel* MailLink() const { return mailLink_; }
  LinkLabel* HistoryLink() const { return historyLink_; }
  QWidget* MailIcon() const { return mailIcon_; }
  QWidget* HistoryIcon() const { return historyIcon_; }
  QWidget* Frame() const { return frame_; }
  QWidget* Banner() const { return banner_; }

  // The link handlers; a click on the label runs them.
  void MailLinkClicked();
  void HistoryLinkClicked();

 private:
  shared::Dialogs& dialogs_;
  QString programVersion_;
  Hooks hooks_;
  QStringList texts_;
  QWidget* banner_ = nullptr;                    // Picture4
  std::array<QLabel*, kInfoLineCount> lines_{};  // Label1(0..19)
  QWidget* frame_ = nullptr;                     // Shape4
  LinkLabel* historyLink_ = nullptr;             // Label4
  QWidget* historyIcon_ = nullptr;               // Image3
  LinkLabel* mailLink_ = nullptr;                // Label3(0)
  QWidget* mailIcon_ = nullptr;                  // Image2
};

}  // namespace kelvora::mainwindow
