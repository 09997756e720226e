#include "platform/settings_store_file.h"

#include <QStringView>

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

// Reads a quoted text starting at pos (which holds the opening quote). Returns the end
// position after the closing quote, or -1 when the quote is not closed.
qsizetype readQuoted(const QString& line, qsizetype pos, QString* out) {
    out->clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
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
        if (part.isEmpty())
            continue;
        bool ok = false;
        const uint b = part.toUInt(&ok, 16);
        if (!ok || b > 0xff)
            return false;
        bytes.append(quint8(b));
    }
    if (bytes.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (u == 0)
            break;
        out->append(QChar(u));
    }
    return true;
}

} // namespace

RegistryKeyData* RegistryFileData::find(const QString& path) {
    for (auto& k : keys)
        if (k.path.compare(path, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

RegistryFileData parseRegistryText(const QString& text) {
    RegistryFileData data;
    RegistryKeyData* current = nullptr;
    QString pending; // a value continued with a trailing backslash
    const auto lines = text.split(u'\n');
    for (QString raw : lines) {
        raw.remove(u'\r');
        if (!pending.isEmpty()) {
            raw = pending + raw.trimmed();
            pending.clear();
        }
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line == kHeader)
            continue;
        if (line.endsWith(u'\\') && line.contains(QLatin1String("=hex"))) {
            pending = line.left(line.size() - 1);
            continue;
        }
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']') || line.size() < 3 || line.at(1) == u'-') {
                current = nullptr;
                continue;
            }
            const QString path = line.mid(1, line.size() - 2);
            current = data.find(path);
            if (!current) {
                data.keys.append({path, {}});
                current = &data.keys.last();
            }
            continue;
        }
        if (!current || !line.startsWith(u'"'))
            continue;
        QString name;
        qsizetype pos = readQuoted(line, 0, &name);
        if (pos < 0 || pos >= line.size() || line.at(pos) != u'=')
            continue;
        const QStringView rest = QStringView(line).mid(pos + 1).trimmed();
        SettingsStore::Value value;
        if (rest.startsWith(u'"')) {
            QString s;
            const QString restStr = rest.toString();
            const qsizetype end = readQuoted(restStr, 0, &s);
            if (end < 0 || !restStr.mid(end).trimmed().isEmpty())
                continue;
            value.kind = SettingsStore::Value::String;
            value.text = s;
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            const QStringView digits = rest.mid(6).trimmed();
            const qulonglong n = digits.toULongLong(&ok, 16);
            if (!ok || digits.size() > 8 || n > 0xffffffffULL)
                continue;
            value.kind = SettingsStore::Value::Dword;
            value.number = quint32(n);
        } else if (rest.startsWith(QLatin1String("hex(1):"), Qt::CaseInsensitive)) {
            QString s;
            if (!parseHexString(rest.mid(7), &s))
                continue;
            value.kind = SettingsStore::Value::String;
            value.text = s;
        } else {
            continue; // other kinds are not ours to read
        }
        bool replaced = false;
        for (auto& v : current->values) {
            if (v.first.compare(name, Qt::CaseInsensitive) == 0) {
                v.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->values.append({name, value});
    }
    return data;
}

QString formatRegistryText(const RegistryFileData& data) {
    QString out = kHeader + QStringLiteral("\n");
    for (const auto& key : data.keys) {
        out += QStringLiteral("\n[") + key.path + QStringLiteral("]\n");
        for (const auto& [name, value] : key.values) {
            out += quote(name) + u'=';
            if (value.kind == SettingsStore::Value::Dword)
                out += QStringLiteral("dword:%1").arg(value.number, 8, 16, QLatin1Char('0'));
            else if (needsHex(value.text))
                out += hexString(value.text);
            else
                out += quote(value.text);
            out += u'\n';
        }
    }
    return out;
}
