#include "core/app/app_context.h"

AppContext::AppContext() : run_(state_, settings_) {
    readers_.registerReaders();
    writers_.registerWriters();
}
