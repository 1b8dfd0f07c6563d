// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a recording never change: the same frames, replayed through
// the whole program (window, capture engine, recording) into every format and
// unit, give files that hash to what this release has always written. Any
// change to the decoder, the hand-over of samples or the writers that moves
// one byte of a stored file fails here; a change that is meant to do so must
// say why and take new hashes.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <optional>
#include <string>

#include "capture/fake_capture.h"
#include "mainwindow/tab_strip.h"
#include "recorder/record_files.h"
#include "recorder/recorder_tab.h"
#include "recorder_test_support.h"
#include "recorder_window_fixture.h"
#include "svsim/frame_builder.h"
#include "views/controls/toggle_button.h"

namespace kelvora::recorder {
namespace {

constexpr int64_t kStartUs = 1765000000000000;

// A COMTRADE configuration's start and trigger line: dd/mm/yyyy,hh:mm:ss.ssssss
const QRegularExpression kDateLine(QStringLiteral("^\\d\\d/\\d\\d/\\d{4},\\d\\d:\\d\\d:"));

// A sender whose frames carry the stamp of the moment their first sample
// was taken.
class Sender {
 public:
  explicit Sender(svsim::StreamConfig config) : asdus_(config.asdusPerFrame) {
    svsim::PhaseSet set;
    generator_.emplace(config, set);
  }
  std::vector<uint8_t> Next(int64_t& timeUs) {
    timeUs = kStartUs + n_ * 250;
    n_ += asdus_;
    return generator_->Next();
  }

 private:
  int asdus_;
  std::optional<svsim::StreamGenerator> generator_;
  int64_t n_ = 0;
};

struct BytesCase {
  const char* format;
  const char* unitCurrent;  // Setup's unit choices: 0 A / kV, 1 mA / V
  const char* unitVoltage;
  // SHA-256 of stream 1's and stream 2's data file (and, for COMTRADE,
  // their configuration files). The COMTRADE hashes changed once, when its
  // time stamps went from microseconds to one per sample spacing (the time
  // multiplier 250 instead of 1), so that they fit their ten digits in any
  // file of 4 GB; nothing else in those files moved.
  const char* data1;
  const char* data2;
  const char* config1;
  const char* config2;
};

class RecordingBytes : public RecorderWindowTest, public ::testing::WithParamInterface<BytesCase> {
 protected:
  // The file's hash; a configuration's is taken without the lines that
  // hold the wall clock's date and time, which differ from run to run.
  static std::string Sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "missing " + path.toStdString();
    QByteArray bytes = file.readAll();
    if (path.endsWith(QStringLiteral(".cfg"))) {
      QByteArrayList lines = bytes.split('\n');
      lines.removeIf(
          [](const QByteArray& line) { return kDateLine.match(QString::fromLatin1(line)).hasMatch(); });
      bytes = lines.join('\n');
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
  }
  QString StreamPath(int stream, const char* extension = nullptr) const {
    QString name = StreamFileName(stream, 2, Tab().Runner().RecordFileName());
    if (extension) name = ConfigFileName(name);
    return DataFilePath(data.path(), name);
  }
};

// Stream 1 sends one ASDU a frame, stream 2 four with twelve entries; stream
// 2 falls silent for 1,234 samples half way; both stop inside a record block.
TEST_P(RecordingBytes, AreThoseEveryReleaseWrote) {
  const BytesCase c = GetParam();
  Store(QStringLiteral("FileFormat"), QString::fromLatin1(c.format));
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("KelvoraMU0202"));
  Store(QStringLiteral("UnitCurrent"), QString::fromLatin1(c.unitCurrent));
  Store(QStringLiteral("UnitVoltage"), QString::fromLatin1(c.unitVoltage));
  Start();
  window->Tabs()->Select(mainwindow::kTabRecorder);
  Tab().RunButton()->SetValue(true);
  ASSERT_TRUE(Tab().IsRecording());

  svsim::StreamConfig one;
  one.svId = "KelvoraMU0101";
  svsim::StreamConfig two;
  two.svId = "KelvoraMU0202";
  two.appId = 0x4001;
  two.source[5] = 0x02;
  two.entries = 12;
  two.asdusPerFrame = 4;
  Sender first(one), second(two);
  int64_t timeUs = 0;
  for (int i = 0; i < 9100; ++i) {
    ASSERT_TRUE(device.Deliver(first.Next(timeUs), -1, timeUs)) << i;
    if (i % 4 != 0) continue;
    const std::vector<uint8_t> frame = second.Next(timeUs);
    if (i >= 4000 && i < 5234) continue;  // sent, never heard
    ASSERT_TRUE(device.Deliver(frame, -1, timeUs)) << i;
  }
  Tab().RunButton()->SetValue(false);
  ASSERT_FALSE(Tab().IsRecording());
  EXPECT_EQ(
      dialogs.TextsTitled(QStringLiteral("Attention")),
      std::vector<QString>{QStringLiteral("Samples were lost during the recording:\r\n"
                                          "- stream 2 (KelvoraMU0202): 1236 samples lost, 7864 recorded")});

  EXPECT_EQ(Sha256(StreamPath(0)), c.data1);
  EXPECT_EQ(Sha256(StreamPath(1)), c.data2);
  if (c.config1) {
    EXPECT_EQ(Sha256(StreamPath(0, "cfg")), c.config1);
    EXPECT_EQ(Sha256(StreamPath(1, "cfg")), c.config2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FormatsAndUnits, RecordingBytes,
    ::testing::Values(
        BytesCase{"TXT", "0", "0", "a5345a9cf9f2b5dfcaded357017c82fdacd0424d37068f73bdcedc08fbce793a",
                  "dd27b21ab44ecc80185702a6b5b7f75562a33cfa5eff729b3497926d1882d7a9", nullptr, nullptr},
        BytesCase{"TXT", "1", "1", "47edb343648c4bf4f09c267c53cdac0fb6971dcbab637f068b92a1e004820e6f",
                  "dd27b21ab44ecc80185702a6b5b7f75562a33cfa5eff729b3497926d1882d7a9", nullptr, nullptr},
        BytesCase{"EXCEL", "0", "0", "bd58df15407130ae34740f8b4927ea786ae98e132b0b2ea6eb136761e45a2d83",
                  "d2fe68bd8f034475b1fbfbd81ae8b47f539efe9bd74f5f322aebb01525a7aab0", nullptr, nullptr},
        BytesCase{"EXCEL", "1", "1", "3338875415b8eb9b1f8b287bb565048fde4541e2fc2368300f17673bf0ab1103",
                  "d2fe68bd8f034475b1fbfbd81ae8b47f539efe9bd74f5f322aebb01525a7aab0", nullptr, nullptr},
        BytesCase{"COMTRADE", "0", "0", "de24036390943bcf91d34dc6d665745e60aa375baf01e74391f6355e476bea7c",
                  "eeacef5b5c1776a9bb5dffb79ab39d68c846649220cb6e39f2fd8cb34bec958b",
                  "62e0e9cff31dc3a33e5dda5a09eff930e4db58cf291517f84f0aeb9254887e13",
                  "b10f3303d042e4301503cf5ad3f144cf7f7fee592c526a544c99a0519592f562"},
        BytesCase{"COMTRADE", "1", "1", "fcfa0d507b7f1b20e8334230db049bd33c5b6f4894dcefec0c245c4b90e2dc23",
                  "eeacef5b5c1776a9bb5dffb79ab39d68c846649220cb6e39f2fd8cb34bec958b",
                  "24d216d6cef72fe53024250fd88bcd3c58990e0c355dd3f7ce8b4dc0548f6750",
                  "b10f3303d042e4301503cf5ad3f144cf7f7fee592c526a544c99a0519592f562"}),
    [](const auto& info) {
      return std::string(info.param.format) + (info.param.unitCurrent[0] == '0' ? "_A_kV" : "_mA_V");
    });

}  // namespace
}  // namespace kelvora::recorder
