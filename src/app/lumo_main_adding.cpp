// Adding files and folders to the list: the dialogs, the command line, files dropped on the
// window, the folder scan and its wait window.
#include "app/lumo_main.h"

#include "app/files_model.h"
#include "settings/process_state.h"

#include <QDragEnterEvent>
#include <QDropEvent>

void Tmainform::createWaitForm() {}
void Tmainform::createReaderRegistry() {}
void Tmainform::createPendingList() {}
void Tmainform::setUpAddFilesDialog() {}
void Tmainform::createFolderList() {
    folderlist.clear();
}
void Tmainform::freeReaderRegistry() {}
void Tmainform::freePendingList() {}
void Tmainform::clearPendingEntries() {}

void Tmainform::AddFiles() {}
void Tmainform::AddFolder1Click() {}

bool Tmainform::isSupportedFile(const QString&) const {
    return false;
}
void Tmainform::addfile(const QString&) {}

void Tmainform::processfolder() {
    // No folder scan yet: the collected folders are dropped and the automation rule decides.
    folderlist.clear();
    automationRule();
}

void Tmainform::dragEnterEvent(QDragEnterEvent* event) {
    QMainWindow::dragEnterEvent(event);
}
void Tmainform::dropEvent(QDropEvent* event) {
    QMainWindow::dropEvent(event);
}
