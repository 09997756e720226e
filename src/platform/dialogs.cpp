// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"

#include <QRegularExpression>
#include <QtGlobal>

namespace {
[[noreturn]] void notInstalled(const char* what) {
    qFatal("%s asked for before dialogs were installed", what);
}
} // namespace

int UnsetDialogs::messageBox(QWidget*, const QString&, const QString&, MsgIcon, int) {
    notInstalled("a message box");
}
int UnsetDialogs::taskDialog(QWidget*, const TaskDialogSpec&, bool*) {
    notInstalled("a task dialog");
}
QStringList UnsetDialogs::getOpenFileNames(QWidget*, const QString&, const QString&,
                                           const QString&) {
    notInstalled("an open dialog");
}
QString UnsetDialogs::getSaveFileName(QWidget*, const QString&, const QString&, const QString&,
                                      const QString&) {
    notInstalled("a save dialog");
}
QString UnsetDialogs::getExistingDirectory(QWidget*, const QString&, const QString&) {
    notInstalled("a folder picker");
}

namespace {

// The patterns of a mask list once each, in their first order ("*.heic;*.HEIC" is one pattern:
// the file dialogs match names without regard to case).
QStringList uniqueMasks(const QString& masks) {
    QStringList out;
    for (const QString& mask : masks.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = mask.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed, Qt::CaseInsensitive))
            out << trimmed;
    }
    return out;
}

// The description without a trailing list of patterns in brackets ("JPEG files (*.jpg)"
// gives "JPEG files"): Qt reads the patterns from the brackets, so they are written there once.
QString withoutPatterns(const QString& description) {
    const QString text = description.trimmed();
    if (!text.endsWith(u')'))
        return text;
    const qsizetype open = text.lastIndexOf(u'(');
    if (open < 0)
        return text;
    const QString inside = text.mid(open + 1, text.size() - open - 2);
    const QStringList parts =
        inside.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (!part.startsWith(u'*'))
            return text;
    return parts.isEmpty() ? text : text.left(open).trimmed();
}

} // namespace

QString qtFilterFromPipeFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = withoutPatterns(parts[i]);
        const QStringList masks = uniqueMasks(parts[i + 1]);
        if (desc.isEmpty() || masks.isEmpty())
            continue;
        out << desc + QStringLiteral(" (") + masks.join(u' ') + u')';
    }
    return out.join(QStringLiteral(";;"));
}
