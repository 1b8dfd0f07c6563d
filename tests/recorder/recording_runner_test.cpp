// SPDX-License-Identifier: GPL-3.0-or-later
// The recording runner on its own, with a display that only remembers what
// it was told: what a RUN does when the user acts while it yields.

#include "recorder/recording_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <string>

#include "recorder_engine_fixture.h"

namespace kelvora::recorder {
namespace {

// The tab as far as the runner sees it.
class FakeDisplay : public RecorderDisplay {
 public:
  bool TabShown() const override { return shown; }
  bool RunOn() const override { return runOn; }
  void SwitchRunOff() override { runOn = false; }
  void SetRunButtonVisible(bool visible) override { runVisible = visible; }
  void ShowIdle() override {
    runOn = false;
    runVisible = true;
    formatsEnabled = true;
    ++idleShown;
  }
  void SetFormatsEnabled(bool enabled) override { formatsEnabled = enabled; }
  void ShowFileFormat() override {
    if (onFileFormat) onFileFormat();
  }
  void ShowFileNames(const QString& first, const QString& second) override { files = {first, second}; }
  void SetDurationLook(DurationLook l) override { look = l; }
  void SetDurationText(const QString&) override {}
  void HideLastRecording() override {}
  void ShowLogButton() override {}
  void ShowRecording(const RecordingPlace&) override {}
  void ShowSilence(const QString& text) override { silence = text; }
  void ShowStreamRates(const QString& text) override { rates = text; }

  bool shown = true;
  bool runOn = false;
  bool runVisible = true;
  bool formatsEnabled = true;
  int idleShown = 0;
  DurationLook look = DurationLook::Plain;
  QString silence;
  QString rates;
  QStringList files;
  // Runs where the runner has decided that the recording begins.
  std::function<void()> onFileFormat;
};

class RecordingRunnerTest : public testing::RecorderEngineTest {
 protected:
  RecordingRunnerTest() { runner.ShowOn(&display); }
  FakeDisplay display;
  RecordingRunner runner{settings, scaling, dialogs, engine, QStringLiteral("Kelvora 2.3.5")};
};

// Every yield of a RUN before its recording begins lets the user leave the
// tab or click STOP; then no recording begins, no file is made and the tab
// is ready for the next RUN.
TEST_F(RecordingRunnerTest, ATabChangeOrStopWhileRunYieldsStartsNothing) {
  // The yields before the recording begins.
  int yields = 0;
  bool begun = false;
  engine.control.SetYield([&] { yields += begun ? 0 : 1; });
  display.onFileFormat = [&] { begun = true; };
  display.runOn = true;
  runner.RunValueChanged();
  ASSERT_TRUE(runner.IsRecording());
  ASSERT_GE(yields, 2);
  runner.EndRecording(QString());
  display.onFileFormat = nullptr;
  const int recordings = device.starts;
  const QStringList filesOfTheFirst = QDir(dir.path()).entryList(QDir::Files);

  struct Action {
    const char* name;
    std::function<void(FakeDisplay&)> act;
  };
  const Action actions[] = {
      {"tab left", [](FakeDisplay& d) { d.shown = false; }},
      {"STOP", [](FakeDisplay& d) { d.runOn = false; }},
  };
  for (const Action& action : actions) {
    for (int at = 1; at <= yields; ++at) {
      SCOPED_TRACE(std::string(action.name) + " at yield " + std::to_string(at));
      display = FakeDisplay{};
      // The first frame clears it; the first recording had none.
      state.modes.MeasurePacketLength = false;
      display.runOn = true;
      int yield = 0;
      engine.control.SetYield([&] {
        if (++yield == at) action.act(display);
      });
      runner.RunValueChanged();

      EXPECT_FALSE(runner.IsRecording());
      EXPECT_EQ(device.starts, recordings);
      EXPECT_FALSE(state.modes.RecordingMode);
      EXPECT_FALSE(state.modes.MeasurePacketLength);
      EXPECT_FALSE(state.modes.ControlsBusy);
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), filesOfTheFirst);
      EXPECT_GE(display.idleShown, 1);
      EXPECT_FALSE(display.runOn);
      EXPECT_TRUE(display.runVisible);
      EXPECT_TRUE(display.formatsEnabled);
      EXPECT_EQ(display.look, DurationLook::Plain);
      EXPECT_TRUE(dialogs.messages.empty());
    }
  }
}

// The names shown are those of files that exist: a RUN whose files cannot
// be made names none, and a recording that received nothing takes its names
// back with its files. (A capture that cannot start ends the recording
// through the RUN button: RecorderInTheWindow.)
TEST_F(RecordingRunnerTest, TheFileNamesShownAreOfFilesThatExist) {
  settings.FileFormat = QStringLiteral("TXT");
  const QString placeholder = QStringLiteral("SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')");
  auto files = [&] { return QDir(dir.path()).entryList(QDir::Files); };

  // Begun: the files are there, and so are their names.
  display.runOn = true;
  runner.RunValueChanged();
  ASSERT_TRUE(runner.IsRecording());
  ASSERT_EQ(display.files.size(), 2);
  EXPECT_FALSE(display.files[0].endsWith(placeholder));
  EXPECT_TRUE(QFile::exists(display.files[0])) << display.files[0].toStdString();
  // Ended before a sample came: the files are taken back, and the names.
  runner.EndRecording(QString());
  EXPECT_EQ(files(), QStringList());
  EXPECT_EQ(display.files.value(0), DataFilePath(dir.path(), placeholder));
  EXPECT_EQ(display.files.value(1), DataFilePath(dir.path(), QStringLiteral("2_") + placeholder));
  EXPECT_EQ(runner.RecordFileName(), placeholder);

  // Refused: the folder has gone.
  settings.DataPath = dir.filePath(QStringLiteral("gone"));
  display = FakeDisplay{};
  state.modes.MeasurePacketLength = false;
  display.runOn = true;
  runner.RunValueChanged();
  EXPECT_FALSE(runner.IsRecording());
  EXPECT_EQ(display.files.value(0), DataFilePath(settings.DataPath, placeholder));
  EXPECT_EQ(runner.RecordFileName(), placeholder);
}

}  // namespace
}  // namespace kelvora::recorder
