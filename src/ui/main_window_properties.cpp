// The file properties window as the main window opens it: menu, toolbar, Ctrl+P, double click.
#include "ui/main_window.h"

#include "ui/properties_window.h"

void MainWindow::createPropertiesForm() {
    new PropertiesWindow(fileList(), this);
}

void MainWindow::FileProperties1Click() {
    const NodeId node = firstSelected();
    if (!node)
        return;
    // A main window made on its own (without the program's other windows) gets one on demand.
    if (!PropertiesForm)
        createPropertiesForm();
    PropertiesForm->setnode(node);
    PropertiesForm->exec();
}
