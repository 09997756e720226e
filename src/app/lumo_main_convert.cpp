// The Convert command, the output folder controls and the end of each conversion worker as
// the main window handles them.
#include "app/lumo_main.h"

#include "settings/process_state.h"

#include <QMutexLocker>

void Tmainform::createProgressForm() {}
void Tmainform::createTaskbarProgress() {}
void Tmainform::createLocks() {}
void Tmainform::freeTaskbarProgress() {}
void Tmainform::freeLocks() {}
void Tmainform::freeJobQueue() {}

void Tmainform::Convert() {}
void Tmainform::keepfoldersClick() {}
void Tmainform::samefolderClick() {}
void Tmainform::selectpathClick() {}
void Tmainform::openfolderClick() {}

void Tmainform::OnThread() {
    QMutexLocker lock(&workerCompletionLock);
    if (activeworkers > 0)
        --activeworkers;
    if (activeworkers != 0)
        return;
    operationInProgress = false;
    // The progress window's final lines go here.
    if (automationMode) {
        processExitCode = 0;
        lock.unlock();
        close(); // the normal close path: the configuration is saved
    }
}
