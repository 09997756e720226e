// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings_store_file.h"

#include <QStringView>

#include <algorithm>
#include <optional>

namespace {

// Turns registry-export bytes into raw lines plus an index of keys and values, and edits the file
// by swapping or inserting whole raw lines. parseRegistryFile cuts the bytes into lines, and
// reparse derives keys and entries from them. Entries hold line indexes, so every change to lines
// needs a reparse before the index is used again. setValue and addKey build their lines with
// encode and insertLine, and toBytes joins the lines as they stand.
const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

// Reads a quoted text starting at pos (which holds the opening quote). Returns the end
// position after the closing quote, or -1 when the quote is not closed.
qsizetype readQuoted(const QString& line, qsizetype pos, QString* out) {
    out->clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A backslash makes the next character literal, whichever it is, so \n reads as the letter
        // n. One at the very end has nothing to escape, and the text then counts as not closed.
        if (c == u'\\' && i + 1 < line.size()) {
            out->append(line.at(++i));
        } else if (c == u'"') {
            return i + 1;
        } else {
            out->append(c);
        }
    }
    return -1;
}

QString quote(const QString& s) {
    QString r;
    r.reserve(s.size() + 2);
    r += u'"';
    for (QChar c : s) {
        if (c == u'\\' || c == u'"')
            r += u'\\';
        r += c;
    }
    r += u'"';
    return r;
}

// A line feed between quotes would split the value over two lines of the file, so texts with
// control characters are written by hexString instead.
bool needsHex(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// REG_SZ as hex(1): UTF-16LE bytes with the terminating zero, as the registry editor writes
// texts it cannot put between quotes.
QString hexString(const QString& s) {
    QStringList bytes;
    for (QChar c : s) {
        // Low byte first: "A" (0x0041) becomes 41,00 and the whole value hex(1):41,00,00,00.
        bytes << QStringLiteral("%1").arg(c.unicode() & 0xff, 2, 16, QLatin1Char('0'))
              << QStringLiteral("%1").arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
    }
    bytes << QStringLiteral("00") << QStringLiteral("00");
    return QStringLiteral("hex(1):") + bytes.join(u',');
}

bool parseHexString(QStringView hex, QString* out) {
    out->clear();
    QList<quint8> bytes;
    for (QStringView part : hex.split(u',')) {
        part = part.trimmed();
        // An empty part, such as a trailing comma leaves, is skipped and does not fail the value.
        if (part.isEmpty())
            continue;
        bool ok = false;
        const uint b = part.toUInt(&ok, 16);
        if (!ok || b > 0xff)
            return false;
        bytes.append(quint8(b));
    }
    // Each UTF-16 unit takes two bytes, so an odd count means a damaged value.
    if (bytes.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = char16_t(bytes[i] | (bytes[i + 1] << 8));
        // The text ends at the first zero unit and later bytes are dropped; a missing terminator
        // is accepted too.
        if (u == 0)
            break;
        out->append(QChar(u));
    }
    return true;
}

QString valueLine(const QString& name, const StoreValue& value) {
    QString out = quote(name) + u'=';
    // Padded to eight hex digits: 255 is written as dword:000000ff.
    if (value.kind == StoreValue::Dword)
        out += QStringLiteral("dword:%1").arg(value.number, 8, 16, QLatin1Char('0'));
    else if (needsHex(value.text))
        out += hexString(value.text);
    else
        out += quote(value.text);
    return out;
}

// The value after "name=", or nothing for a kind we do not read (those are kept as lines).
std::optional<StoreValue> parseValue(QStringView rest) {
    StoreValue value;
    if (rest.startsWith(u'"')) {
        QString s;
        const QString restStr = rest.toString();
        const qsizetype end = readQuoted(restStr, 0, &s);
        // Only blanks may follow the closing quote; with anything else there the value counts as
        // unreadable.
        if (end < 0 || !restStr.mid(end).trimmed().isEmpty())
            return std::nullopt;
        value.kind = StoreValue::String;
        value.text = s;
    } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const QStringView digits = rest.mid(6).trimmed();
        const qulonglong n = digits.toULongLong(&ok, 16);
        // The length is checked besides the number: 0000000ff is only 255 but has nine digits and
        // is refused.
        if (!ok || digits.size() > 8 || n > 0xffffffffULL)
            return std::nullopt;
        value.kind = StoreValue::Dword;
        value.number = quint32(n);
    } else if (rest.startsWith(QLatin1String("hex(1):"), Qt::CaseInsensitive)) {
        QString s;
        if (!parseHexString(rest.mid(7), &s))
            return std::nullopt;
        value.kind = StoreValue::String;
        value.text = s;
    } else {
        return std::nullopt;
    }
    return value;
}

bool isKeyLine(const QString& line) {
    return line.startsWith(u'[');
}

} // namespace

// The result points into keys, so it is void once a key is appended or reparse runs.
RegistryKeyData* RegistryFileData::find(const QString& path) {
    for (auto& k : keys)
        if (k.path.compare(path, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

namespace {

const QByteArray kUtf16Bom("\xff\xfe", 2);
const QByteArray kUtf8Bom("\xef\xbb\xbf", 3);

bool endsWithNewline(const QByteArray& raw, bool utf16) {
    // The length 2 is needed: without it QByteArray would stop at the zero byte and match a bare
    // line feed.
    return utf16 ? raw.endsWith(QByteArray("\n\0", 2)) : raw.endsWith('\n');
}

// A line's text without its line end (and without a byte-order mark on the first line).
QString decodeLine(const QByteArray& raw, bool utf16, bool first) {
    QString text;
    if (utf16) {
        const qsizetype skip = first && raw.startsWith(kUtf16Bom) ? 2 : 0;
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + skip),
                                  (raw.size() - skip) / 2);
    } else {
        text = QString::fromUtf8(first && raw.startsWith(kUtf8Bom) ? raw.mid(3) : raw);
    }
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

} // namespace

RegistryFileData parseRegistryFile(const QByteArray& bytes) {
    RegistryFileData data;
    data.utf16 = bytes.startsWith(kUtf16Bom);
    qsizetype begin = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Only even offsets count in UTF-16. U+0A05 followed by U+0100 is stored as 05 0a 00 01,
        // which holds 0a 00 at an odd offset without being a line end.
        const bool newline = data.utf16 ? i % 2 == 0 && i + 1 < bytes.size() && bytes[i] == '\n' &&
                                              bytes[i + 1] == '\0'
                                        : bytes[i] == '\n';
        if (!newline)
            continue;
        const qsizetype end = i + (data.utf16 ? 2 : 1);
        data.lines.append(bytes.mid(begin, end - begin));
        begin = end;
        // The loop's own ++i then lands on end: a UTF-16 line feed at 10 gives end 12, and the
        // scan goes on at 12.
        i = end - 1;
    }
    // A last line without a line end is kept as it is; an empty file gives no lines at all.
    if (begin < bytes.size())
        data.lines.append(bytes.mid(begin));
    data.reparse();
    return data;
}

void RegistryFileData::reparse() {
    keys.clear();
    entries.clear();
    // The key that value lines belong to; values before the first header have none and are passed
    // over.
    RegistryKeyData* current = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype first = i;
        QString line = decodeLine(lines[i], utf16, i == 0).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line == kHeader)
            continue;
        if (isKeyLine(line)) {
            if (!line.endsWith(u']') || line.size() < 3 || line.at(1) == u'-') {
                current = nullptr; // a deletion or a broken header: its values are not a key's
                continue;
            }
            const QString path = line.mid(1, line.size() - 2);
            // A key may have several sections. Their values are merged into one element of keys,
            // while each header gets an entry of its own.
            current = find(path);
            if (!current) {
                keys.append({path, {}});
                current = &keys.last();
            }
            entries.append({path, QString(), i, i});
            continue;
        }
        if (!current || !line.startsWith(u'"'))
            continue;
        // hex values go on over lines that end with a backslash
        while (line.endsWith(u'\\') && line.contains(QLatin1String("=hex")) &&
               i + 1 < lines.size()) {
            line.chop(1);
            line += decodeLine(lines[++i], utf16, false).trimmed();
        }
        QString name;
        const qsizetype pos = readQuoted(line, 0, &name);
        if (pos < 0 || pos >= line.size() || line.at(pos) != u'=')
            continue;
        // Added before the value is parsed, so setValue can also find and replace a value of a
        // kind that is not read.
        entries.append({current->path, name, first, i});
        const std::optional<StoreValue> value =
            parseValue(QStringView(line).mid(pos + 1).trimmed());
        if (!value)
            continue; // kept as its lines
        bool replaced = false;
        // A repeated name overwrites the value in place and keeps the first spelling: "Size" with
        // 1, then "size" with 2, leaves Size with 2.
        for (auto& v : current->values) {
            if (v.first.compare(name, Qt::CaseInsensitive) == 0) {
                v.second = *value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->values.append({name, *value});
    }
}

QByteArray RegistryFileData::encode(const QString& text) const {
    if (!utf16)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    // Goes unit by unit, so surrogate pairs pass through as two units. No byte-order mark is added
    // here.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString RegistryFileData::lineEnd() const {
    const QByteArray crlf = encode(QStringLiteral("\r\n"));
    // The first line that has a line end decides for all added lines, so a file keeps its style.
    for (const QByteArray& raw : lines)
        if (endsWithNewline(raw, utf16))
            return raw.endsWith(crlf) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    return QStringLiteral("\n");
}

void RegistryFileData::insertLine(qsizetype at, const QString& text) {
    const QString end = lineEnd();
    if (at > 0 && !endsWithNewline(lines[at - 1], utf16))
        lines[at - 1] += encode(end); // a last line cut off without its line end
    // Later lines move down by one, so the ranges in entries are out of date until the caller runs
    // reparse.
    lines.insert(at, encode(text + end));
}

void RegistryFileData::addKey(const QString& path) {
    // An existing key leaves the lines untouched.
    if (find(path))
        return;
    if (lines.isEmpty())
        insertLine(0, kHeader);
    // An empty text adds just a line end, which sets the new section off with a blank line.
    insertLine(lines.size(), QString());
    insertLine(lines.size(), u'[' + path + u']');
    reparse();
}

void RegistryFileData::setValue(const QString& path, const QString& name, const StoreValue& value) {
    auto ofKey = [&](const Entry& e) { return e.key.compare(path, Qt::CaseInsensitive) == 0; };
    // The last of that name is the one reads see.
    for (qsizetype k = entries.size() - 1; k >= 0; --k) {
        const Entry& e = entries[k];
        if (e.name.isEmpty() || !ofKey(e) || e.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The new line keeps the line end of the last line it replaces.
        const QByteArray& last = lines[e.last];
        const QByteArray crlf = encode(QStringLiteral("\r\n"));
        const QByteArray ending = last.endsWith(crlf)            ? crlf
                                  : endsWithNewline(last, utf16) ? encode(QStringLiteral("\n"))
                                                                 : QByteArray();
        const qsizetype first = e.first;
        const QByteArray line = encode(valueLine(name, value)) + ending;
        // An entry with first 5 and last 7 loses 7 - 5 + 1 = 3 lines and gets one back at 5. The
        // line end was copied before this, because last refers into the lines being removed.
        lines.remove(first, e.last - first + 1);
        lines.insert(first, line);
        reparse();
        return;
    }
    // After this call entries holds a header for the path, whether the key is old or new, so the
    // loop below always moves at away from 0.
    addKey(path);
    // After the last value of the key's last section (or its header): a comment after it may
    // be about the next key.
    qsizetype at = 0;
    // Entries are in file order, so a later header of the same key moves at into its own section.
    // A header at index 2 with values at 3 and at 4 to 5 gives 6.
    for (const Entry& e : entries)
        if (ofKey(e))
            at = e.name.isEmpty() ? e.first + 1 : std::max(at, e.last + 1);
    insertLine(at, valueLine(name, value));
    reparse();
}

QByteArray RegistryFileData::toBytes() const {
    QByteArray out;
    for (const QByteArray& raw : lines)
        out += raw;
    return out;
}
