// The file properties window as the main window opens it: menu, toolbar, Ctrl+P, double click.
#include "app/lumo_main.h"

#include "formats/lumo_propertiesunit.h"

void Tmainform::createPropertiesForm() {
    new TPropertiesForm(fileList(), this);
}

void Tmainform::FileProperties1Click() {
    const TNodeId node = firstSelected();
    if (!node)
        return;
    // A main window made on its own (without the program's other windows) gets one on demand.
    if (!PropertiesForm)
        createPropertiesForm();
    PropertiesForm->setnode(node);
    PropertiesForm->exec();
}
