// The file properties window as the main window opens it: menu, toolbar, Ctrl+P, double click.
#include "ui/main_window.h"

#include "core/app/app_context.h"
#include "ui/properties_window.h"

void MainWindow::createPropertiesWindow() {
    if (!propertiesWindow_) {
        propertiesWindow_ = new PropertiesWindow(fileList(), context_.readers(), this);
        propertiesWindow_->setPictures(pictures());
    }
}

void MainWindow::showProperties() {
    const NodeId node = firstSelected();
    if (!node)
        return;
    // A main window made on its own (without the program's other windows) gets one on demand.
    createPropertiesWindow();
    propertiesWindow_->showNode(node);
    propertiesWindow_->exec();
}
