// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <QByteArray>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

void writeLine(std::FILE* stream, const QString& text) {
    QString line = text;
    // The pair goes first so that it gives one space, not two: "a\r\nb" becomes "a b".
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    // One call per line, so lines written by several threads do not mix.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Output to a pipe or file is held in a buffer, so without this a reader would get the line
    // late.
    std::fflush(stream);
}

} // namespace

void writeErrorLine(const QString& text) {
    writeLine(stderr, text);
}

void writeOutputLine(const QString& text) {
    writeLine(stdout, text);
}

bool standardInputIsTerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

bool environmentNamesDisplay() {
    // One of the two is enough, and a variable that is set but empty counts as absent.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
