// Program entry.
#include "app/lumo_main.h"

// The value runLumaport returns becomes the exit code of the process.
int main(int argc, char** argv) {
    return runLumaport(argc, argv);
}
