// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/sv_id_text.h"

#include <QChar>
#include <cstdint>

namespace kelvora::shared {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, with its code point;
// 0 where there is none (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a sequence cut short).
size_t DecodeUtf8(std::string_view bytes, size_t at, char32_t& codePoint) {
  const auto byte = [&bytes](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = byte(at + k);
    if ((next & 0xC0u) != 0x80u) return 0;
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

// Characters that would show as nothing, or move the text around them.
bool Hidden(char32_t codePoint) {
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) return true;
  const QChar::Category category = QChar::category(codePoint);
  return category == QChar::Other_Format || category == QChar::Separator_Line ||
         category == QChar::Separator_Paragraph;
}

void AppendEscape(QString& out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += QLatin1String("\\x");
  out += QLatin1Char(kDigits[byte >> 4]);
  out += QLatin1Char(kDigits[byte & 0x0F]);
}

int HexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

}  // namespace

QString SvIdText(std::string_view bytes) {
  QString out;
  // A backslash of the ID is doubled where what follows it could be read as
  // the rest of an escape: an "x", an escape, another backslash.
  bool afterBackslash = false;
  for (size_t at = 0; at < bytes.size();) {
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(bytes, at, codePoint);
    QString piece;
    if (length == 0) {
      AppendEscape(piece, static_cast<uint8_t>(bytes[at]));
      at += 1;
    } else if (Hidden(codePoint)) {
      for (size_t k = 0; k < length; ++k) AppendEscape(piece, static_cast<uint8_t>(bytes[at + k]));
      at += length;
    } else {
      piece = QString::fromUcs4(&codePoint, 1);
      at += length;
    }
    if (afterBackslash && (piece.startsWith(QLatin1Char('x')) || piece.startsWith(QLatin1Char('\\'))))
      out += QLatin1Char('\\');
    afterBackslash = piece == QLatin1String("\\");
    out += piece;
  }
  return out;
}

std::string SvIdBytes(QStringView text) {
  std::string out;
  // Text between escapes, encoded as one run.
  QString run;
  const auto flush = [&] {
    out += run.toUtf8().toStdString();
    run.clear();
  };
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = text[i];
    if (c == QLatin1Char('\\')) {
      if (i + 1 < n && text[i + 1] == QLatin1Char('\\')) {
        run += QLatin1Char('\\');
        i += 2;
        continue;
      }
      if (i + 3 < n && text[i + 1] == QLatin1Char('x') && HexValue(text[i + 2]) >= 0 &&
          HexValue(text[i + 3]) >= 0) {
        flush();
        out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
        i += 4;
        continue;
      }
    }
    if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
      run += c;
      run += text[i + 1];
      i += 2;
      continue;
    }
    // A lone half of a pair encodes no character.
    run += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
    i += 1;
  }
  flush();
  return out;
}

QString StoredSvId(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string StoredSvIdBytes(const QString& stored) { return stored.toLatin1().toStdString(); }

}  // namespace kelvora::shared
