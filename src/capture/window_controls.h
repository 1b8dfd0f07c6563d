// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main-window controls the capture engine touches: the RUN buttons, the
// red rings around them, the Setup adapter list, the tab switch, the timed
// no-data message and the stream finder window. Implemented by the main
// window's wiring (WindowWiring), which asks the pages; tests use a recording
// double. All calls come on the GUI thread.

#include <QString>

namespace kelvora::capture {

// The four RUN/STOP toggles. On = STOP shown (a mode runs), off = RUN shown.
enum class RunButton {
  Values,     // CWButton4
  Phasor,     // CWButton2
  Waveforms,  // CWButton1
  Recorder,   // CWButton3
};

class CaptureControls {
 public:
  virtual ~CaptureControls() = default;

  virtual bool RunButtonValue(RunButton button) const = 0;
  // Setting a new value runs the button's value-changed handler at once, as a
  // user's switch would (the handler decides whether a disabled button
  // ignores it). Setting the value it already has runs nothing.
  virtual void SetRunButtonValue(RunButton button, bool on) = 0;
  virtual bool RunButtonEnabled(RunButton button) const = 0;
  virtual void SetRunButtonEnabled(RunButton button, bool enabled) = 0;
  // The Report tab's RUN button (Command2).
  virtual void SetReportButtonEnabled(bool enabled) = 0;

  // A capture is being started (true) or stopped (false). The window shows
  // the four red rings around the RUN buttons (Shape12(0) to Shape12(3))
  // while one runs.
  virtual void CaptureRunningChanged(bool running) = 0;

  // The Setup tab's adapter list (Combo1).
  virtual void AddAdapterListEntry(const QString& description) = 0;
  // Selects entry `index` (0-based) and so runs the list's click handler,
  // which stores index + 1 in UsedNetworkAdapter and saves the settings.
  // False, with nothing selected, when the entry does not exist.
  virtual bool SelectAdapterListEntry(int index) = 0;

  // Refreshes the current tab (the tab switch, as after a tab change).
  virtual void SwitchTab() = 0;
  // No data arrived in time; `line` is the extra reason. The window shows
  // the timed "No data received!" message with it and returns when the user
  // closed it or its countdown ran out.
  virtual void NoDataReceived(const QString& line) = 0;
  // Closes the stream finder window; its closing handler takes over the IDs
  // ticked so far. Nothing happens when it is not open.
  virtual void CloseStreamFinder() = 0;
  // Ends the running recording through the recorder's one ending (every
  // sample so far written, the files complete) and then shows `message`.
  virtual void EndRecording(const QString& message) = 0;
};

}  // namespace kelvora::capture
