#include "platform/dialogs.h"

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

QString qtFilterFromPipeFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i];
        QStringList masks = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        if (desc.isEmpty())
            continue;
        // "HEIF Files (*.heif;*.heic)" keeps its text; Qt reads the patterns after the text.
        out << desc + QStringLiteral(" [") + masks.join(u' ') + QStringLiteral("] (") +
                   masks.join(u' ') + u')';
    }
    return out.join(QStringLiteral(";;"));
}
