// Program entry.
#include "ui/main_window.h"

int main(int argc, char** argv) {
    return runLumaport(argc, argv);
}
