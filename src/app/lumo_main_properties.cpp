// The file properties window as the main window opens it: menu, toolbar, Ctrl+P, double click.
#include "app/lumo_main.h"

void Tmainform::createPropertiesForm() {}
void Tmainform::FileProperties1Click() {}
