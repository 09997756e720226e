/*
 * The default options call: it opens no window and returns 0.
 */
#include "formats/maker.h"

int Tencoder::ShowOptions(QWidget*) const {
    return 0;
}
