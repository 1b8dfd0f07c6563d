// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/format_registry.h"

#include <array>

#include "recorder/comtrade_writer.h"
#include "recorder/text_writer.h"
#include "recorder/worksheet_writer.h"

namespace kelvora::recorder {

namespace {

// Each instantiation is a plain function with no captures, so its address fits the `make` function
// pointer of RecordFormatEntry, one per writer type.
template <class Writer>
std::unique_ptr<StreamWriter> Make(const RecordingContext& context, int stream) {
  return std::make_unique<Writer>(context, stream);
}

// Other has no entry here, so every lookup below reports it as null, empty or Other. Only the
// Excel entry caps the samples per file; the rest use kNoSampleLimit.
constexpr std::array kFormats{
    RecordFormatEntry{RecordFormat::Txt, "TXT", ".txt", kNoSampleLimit, Make<TextWriter>},
    RecordFormatEntry{RecordFormat::Excel, "EXCEL", ".xls", kWorksheetSampleLimit, Make<WorksheetWriter>},
    RecordFormatEntry{RecordFormat::Comtrade, "COMTRADE", ".dat", kNoSampleLimit, Make<ComtradeWriter>},
};

}  // namespace

std::span<const RecordFormatEntry> RecordFormats() { return kFormats; }

const RecordFormatEntry* FindRecordFormat(RecordFormat format) {
  // A linear scan over the three entries; the first match is returned.
  for (const RecordFormatEntry& entry : kFormats)
    if (entry.format == format) return &entry;
  return nullptr;
}

const char* RecordExtension(RecordFormat format) {
  const RecordFormatEntry* entry = FindRecordFormat(format);
  return entry ? entry->extension : nullptr;
}

// The compare is exact and case-sensitive, so "txt" or " TXT" yields Other.
RecordFormat RecordFormatOf(const QString& FileFormat) {
  for (const RecordFormatEntry& entry : kFormats)
    if (FileFormat == QLatin1String(entry.fileFormat)) return entry.format;
  return RecordFormat::Other;
}

QString FileFormatText(RecordFormat format) {
  const RecordFormatEntry* entry = FindRecordFormat(format);
  return entry ? QString::fromLatin1(entry->fileFormat) : QString();
}

}  // namespace kelvora::recorder
