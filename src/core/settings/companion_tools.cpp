// SPDX-License-Identifier: GPL-3.0-or-later
// The "Tools" menu: the maker's other programs. Nothing but the table lives here.
#include "core/settings/help_tools.h"

namespace {
struct Row {
    const char* caption;
    const char* name;
    const char* exe;
    const char* folder;
};

// Caption, internal name (settings key), executable, page folder on the maker's server.
constexpr Row kTools[] = {
    {"Photo Resizer", "PhotoResizer", "photoresizer", "photo-resizer"},
    {"Metadata Cleaner", "MetaClean", "metaclean", "metadata-cleaner"},
    {"RAW Photo Converter", "RawPort", "rawport", "raw-converter"},
    {"Batch Watermarker", "MarkPort", "markport", "watermarker"},
    {"Duplicate Photo Finder", "TwinFinder", "twinfinder", "duplicate-finder"},
    {"Video Frame Grabber", "FrameGrab", "framegrab", "frame-grabber"},
    {"PDF Image Extractor", "PdfPics", "pdfpics", "pdf-images"},
};
} // namespace

const QList<CompanionTool>& companionTools() {
    static const QList<CompanionTool> tools = [] {
        QList<CompanionTool> list;
        for (const Row& r : kTools) {
            QString exe = QString::fromLatin1(r.exe);
#ifdef Q_OS_WIN
            exe += QStringLiteral(".exe");
#endif
            list.append({QString::fromLatin1(r.caption), QString::fromLatin1(r.name), exe,
                         QString::fromLatin1(r.folder)});
        }
        return list;
    }();
    return tools;
}
