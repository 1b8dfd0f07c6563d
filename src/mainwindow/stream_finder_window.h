// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stream finder: a small modal window that lists the svIDs of the
// sampled-values senders seen on the bus, each with a tick box, so that the
// user can mark the one or two streams to work with.
//
// Each opening starts empty. 100 ms after it is shown, the window starts the
// stream finder capture; the frame handler then hands one svID per cycle to
// AddStreamId. Whenever the window closes (OK, the close box, Escape, or the
// no-data watchdog calling close()), it disables the capture timers, clears
// StreamFinderMode, stops the capture and hands the first and second ticked IDs
// to the Setup stream-ID boxes and the stream options.
//
// Dependencies, handed in by the main window and outliving the window:
//  - the capture control (InitNetworkAdapter, StartCapture, StopCapture, the
//    three capture timers, the command that leaves StreamFinderMode, and the
//    dialogs for the two-item limit message),
//  - SetupHooks: how closing reaches the Setup tab and the stream options.

#include <QDialog>
#include <QSet>
#include <QString>
#include <functional>

#include "capture/capture_control.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

namespace kelvora::mainwindow {

class StreamFinderWindow : public QDialog {
  Q_OBJECT

 public:
  struct SetupHooks {
    // Disables the main window's Timer1, Timer2 and Timer3, in this order.
    // Unset: the capture control's three timers are disabled in that order.
    std::function<void()> DisableCaptureTimers;
    // Writes the Setup stream-ID box of stream slot 0 (Text1(12)) or 1
    // (Text1(14)); the box's own change handling does the rest.
    std::function<void(int slot, const QString& id)> SetStreamIdBox;
    // Captions the stream option Option3(optionIndex).
    std::function<void(int optionIndex, const QString& caption)> SetStreamOptionCaption;
  };

  StreamFinderWindow(capture::CaptureControl& capture, SetupHooks setup, QWidget* parent = nullptr);
  ~StreamFinderWindow() override;

  // One svID taken by the frame handler. An ID not yet listed since the
  // window opened becomes a new unticked entry. IDs are told apart whole:
  // MU01 is its own sender, not a part of MU0101 seen before.
  void AddStreamId(const QString& id);

  QListWidget* List() const { return list_; }          // List1
  QPushButton* OkButton() const { return okButton_; }  // Command1

  // Closing, by any way, runs the unload steps once per opening.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Load();
  void Unload();
  void StartLooking();
  void OnItemChanged(QListWidgetItem* item);

  capture::CaptureControl& capture_;
  SetupHooks setup_;

  QLabel* hint_ = nullptr;           // Label1
  QGroupBox* frame_ = nullptr;       // Frame1
  QListWidget* list_ = nullptr;      // List1
  QPushButton* okButton_ = nullptr;  // Command1
  QTimer* startTimer_ = nullptr;     // Timer1 of this window

  QSet<QString> listedIds_;
  bool loaded_ = false;
};

}  // namespace kelvora::mainwindow
