#include "platform/dialogs.h"

#include <QtGlobal>

namespace {
Dialogs* g_dialogs = nullptr;
}

Dialogs& Dialogs::instance() {
    Q_ASSERT_X(g_dialogs, "Dialogs::instance", "no Dialogs implementation installed");
    return *g_dialogs;
}

void Dialogs::setInstance(Dialogs* dialogs) {
    g_dialogs = dialogs;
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
