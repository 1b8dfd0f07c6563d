// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/comtrade_writer.h"

#include <algorithm>

#include "recorder/record_number.h"
#include "shared/date_text.h"
#include "shared/sample_rate.h"

namespace kelvora::recorder {

namespace {

const char* const kChannelNames[shared::kChannelCount] = {"Current1", "Current2", "Current3", "CurrentN",
                                                          "Voltage1", "Voltage2", "Voltage3", "VoltageN"};

QByteArray General(double value) {
  char text[kMaxRecordNumberText];
  return QByteArray(text, static_cast<qsizetype>(AppendGeneralNumber(text, value) - text));
}

QByteArray ThreeDecimals(double value) {
  char text[kMaxRecordNumberText];
  return QByteArray(text, static_cast<qsizetype>(AppendThreeDecimals(text, value) - text));
}

// A text that becomes one field of a configuration line: a comma or a line
// break inside it would start another field or line, so each becomes "_".
QByteArray ConfigField(QByteArray text) {
  for (char& c : text) {
    if (c == ',' || c == '\r' || c == '\n') c = '_';
  }
  return text;
}

// Units of the values stream 1 carries: the Setup units the recording scales it to.
const char* CurrentUnit(float factor) { return factor == 1000.0f ? "mA" : "A"; }
const char* VoltageUnit(float factor) {
  if (factor == 1000.0f) return "V";
  if (factor == 1000000.0f) return "mV";
  return "kV";
}

// Numbers the finished configuration may hold where a new one holds "0":
// the sixteen range limits and the sample count; and the line frequency,
// rate and stamp spacing, which follow the stream's own rate once it shows.
constexpr int64_t kConfigGrowth = (2 * shared::kChannelCount + 3) * kMaxRecordNumberText + 24;

}  // namespace

double ComtradeTimeMultiplier(double samplesPerSecond) { return 1e6 / samplesPerSecond; }

QString ComtradeWriter::ConfigPath() const {
  return DataFilePath(context_.settings.DataPath, ConfigFileName(context_.StreamFile(stream_)));
}

FileFault ComtradeWriter::Claim() {
  range_ = {};
  // Read once here: the writer thread then needs no time-zone rules of its
  // own, and the name stays the same while the recording runs.
  const auto start = shared::RecordStampBefore(context_.recordFileName, QStringLiteral(".dat"));
  started_ = start.has_value();
  startText_ = start ? shared::ComtradeTime(*start).toLatin1() : QByteArray("01/01/1970,00:00:00.000000");
  full_ = false;
  const QString data = Path();
  if (const int error = data_.Create(data)) return {data, error};
  const QByteArray config = Config(0, 0, shared::SamplesPerSecond(context_.settings.Frequency));
  if (const int error = config_.Create(ConfigPath(), config, config.size() + kConfigGrowth)) {
    data_.Remove();
    return {ConfigPath(), error};
  }
  return {};
}

QByteArray ComtradeWriter::Config(int64_t samples, int64_t lost, double samplesPerSecond) const {
  const shared::IniSettings& settings = context_.settings;
  const shared::MeasurementScaling& scaling = context_.scaling;
  // The slot's ID: with the second ID shown, slot 0 (the "1_" files) holds it.
  const QByteArray station =
      ConfigField(QByteArray::fromStdString(context_.streams.ids[static_cast<size_t>(stream_)]));
  // Only the shown stream is decoded in the Setup units; the other is always
  // in A and kV.
  const bool scaled = stream_ == shared::kShownStream;
  QByteArray cfg;
  cfg += station + ',' + ConfigField(context_.recordingDevice.toLatin1()) + ",1999\r\n";
  cfg += "8,8A,0D\r\n";
  for (int ch = 0; ch < shared::kChannelCount; ++ch) {
    const auto n = static_cast<size_t>(ch);
    const char* unit = ch < 4 ? (scaled ? CurrentUnit(scaling.CurrentFactor) : "A")
                              : (scaled ? VoltageUnit(scaling.VoltageFactor) : "kV");
    // Stream 1's values are written with three decimals; the range is given
    // the same way so that it holds every written value.
    const double low = range_.known ? range_.min[n] : 0.0;
    const double high = range_.known ? range_.max[n] : 0.0;
    const QByteArray min = scaled ? ThreeDecimals(low) : General(low);
    const QByteArray max = scaled ? ThreeDecimals(high) : General(high);
    cfg += QByteArray::number(ch + 1) + ',' + station + ':' + ConfigField(settings.DataName[n].toLatin1()) +
           ",Ar," + kChannelNames[ch] + ',' + unit + ",1,0,0," + min + ',' + max + ",1,1,P\r\n";
  }
  // The set frequency where the stream keeps to it, so that it reads as set
  // (59.9, not a neighbour of it).
  const bool atSetRate = samplesPerSecond == shared::SamplesPerSecond(settings.Frequency);
  cfg += General(atSetRate ? shared::FrequencyValue(settings.Frequency)
                           : samplesPerSecond / shared::kSamplesPerPeriod) +
         "\r\n";
  // The last sample's number is the count: samples are numbered from 1.
  // With samples lost the rate is not steady: no rate is given, so that a
  // reader places each sample by its stamp and shows the gaps.
  const QByteArray count = QByteArray::number(static_cast<qlonglong>(samples));
  if (lost > 0)
    cfg += "0\r\n0," + count + "\r\n";
  else
    cfg += "1\r\n" + General(samplesPerSecond) + ',' + count + "\r\n";
  cfg += startText_ + "\r\n";
  cfg += startText_ + "\r\n";
  cfg += "ASCII\r\n";
  cfg += General(ComtradeTimeMultiplier(samplesPerSecond)) + "\r\n";
  return cfg;
}

FileFault ComtradeWriter::Write(const RecordRows& rows, std::span<char> scratch, size_t& kept) {
  const RecordBuffer& buffer = rows.buffer;
  // The shown stream's data lines have three decimals, the other stream's
  // the general form.
  const RecordValueForm form =
      stream_ == shared::kShownStream ? RecordValueForm::ThreeDecimals : RecordValueForm::General;
  // Each sample is stamped where it was taken, one stamp per sample
  // spacing: after an outage the stamps jump by its length, so that a
  // reader shows the hole. A sample placed beyond the last stamp the field
  // holds ends the file before it.
  size_t count = 0;
  char* p = scratch.data();
  for (; count < rows.count; ++count) {
    const int64_t n = rows.before + static_cast<int64_t>(count) + 1;
    const int64_t stamp = rows.places[count];
    if (n > kMaxComtradeField || stamp > kMaxComtradeField) break;
    p = AppendRecordLine(p, ',', n, stamp, buffer.Rec[count], form);
  }
  full_ = count < rows.count;
  const AppendResult result =
      data_.AppendWholeLines(scratch.data(), static_cast<size_t>(p - scratch.data()), count);
  kept = result.lines;
  // The range covers the samples that reached the file.
  for (size_t i = 0; i < result.lines; ++i) {
    const auto& row = buffer.Rec[i];
    if (!range_.known) {
      range_.min = row;
      range_.max = row;
      range_.known = true;
    }
    for (size_t ch = 0; ch < row.size(); ++ch) {
      range_.min[ch] = std::min(range_.min[ch], row[ch]);
      range_.max[ch] = std::max(range_.max[ch], row[ch]);
    }
  }
  if (result.status != WriteStatus::Ok) return {data_.Path(), result.error};
  // Whatever ends the program from now on, the pair read together holds
  // every sample written so far. The losses are those counted before this
  // block: the block's own are told by the next update.
  return UpdateConfig(rows.before + static_cast<int64_t>(kept), rows.losses);
}

FileFault ComtradeWriter::UpdateConfig(int64_t samples, const SampleLossTracker& losses) {
  if (!started_) return {};
  // Written into the room set aside when the file was made: this needs no
  // more of the disk.
  if (const int error = config_.WriteInPlace(Config(samples, losses.Lost(), losses.SamplesPerSecond())))
    return {config_.Path(), error};
  return {};
}

FileFault ComtradeWriter::Complete(int64_t samples, const SampleLossTracker& losses) {
  return UpdateConfig(samples, losses);
}

FileFault ComtradeWriter::Close() {
  FileFault first;
  for (RecordFile* file : {&data_, &config_}) {
    const QString path = file->Path();
    if (const int error = file->Close(); error != 0 && !first) first = {path, error};
  }
  return first;
}

void ComtradeWriter::Remove() {
  data_.Remove();
  config_.Remove();
}

}  // namespace kelvora::recorder
