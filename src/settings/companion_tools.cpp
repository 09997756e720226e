// The "Tools" menu: the maker's other programs. Nothing but the table lives here.
#include "settings/help_tools.h"

namespace {
struct Row {
    const char* caption;
    const char* name;
    const char* exe;
    const char* folder;
};

// Caption, internal name (settings key), executable, page folder on the maker's server.
constexpr Row kTools[] = {
    {"Photo Resizer", "resizeport", "resizeport", "resizeport"},
    {"Metadata Cleaner", "metaclean", "metaclean", "metaclean"},
    {"RAW Photo Converter", "rawport", "rawport", "rawport"},
    {"Batch Watermarker", "markport", "markport", "markport"},
    {"Duplicate Photo Finder", "twinfinder", "twinfinder", "twinfinder"},
    {"Video Frame Grabber", "framegrab", "framegrab", "framegrab"},
    {"PDF Image Extractor", "pdfpics", "pdfpics", "pdfpics"},
};
} // namespace

const QList<CompanionTool>& CompanionTools() {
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
