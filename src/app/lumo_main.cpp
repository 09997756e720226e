/*
 * Shows one empty window and returns the event loop's exit code.
 */
#include "app/lumo_main.h"

#include <QApplication>
#include <QMainWindow>

int runLumaport(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.show();
    return app.exec();
}
