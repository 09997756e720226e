// SPDX-License-Identifier: GPL-3.0-or-later
// Our side of libheif's counted initialisation, and RAII owners of its objects.
//
// Threads: any thread. The count is an atomic; libheif counts its own initialisation under a
// lock of its own.
#pragma once

#include <libheif/heif.h>

#include <QByteArray>
#include <QString>
#include <memory>

// One heif_init on construction, one heif_deinit on destruction.
class HeifLibrary {
public:
    HeifLibrary();
    ~HeifLibrary();
    HeifLibrary(const HeifLibrary&) = delete;
    HeifLibrary& operator=(const HeifLibrary&) = delete;

    // How many HeifLibrary objects exist in the process (tests check it is balanced).
    static int initCount();
};

struct HeifContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifContextPtr = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandlePtr = std::unique_ptr<heif_image_handle, HeifHandleRelease>;
using HeifImagePtr = std::unique_ptr<heif_image, HeifImageRelease>;

// A file name as libheif opens it: UTF-8 on Windows (libheif turns it into a wide name there),
// the platform's own file-name encoding elsewhere.
QByteArray heifFileName(const QString& fileName);

// Stand-ins for library answers that no real file can provoke (a context that cannot be made,
// a bit depth the library cannot tell, a file without top-level images, an image whose handle
// cannot be had). Tests only; null means the library itself.
struct HeifFaultHooks {
    heif_context* (*contextAlloc)() = nullptr;
    heif_error (*imageHandle)(heif_context*, heif_item_id, heif_image_handle**) = nullptr;
    int (*lumaBitsPerPixel)(const heif_image_handle*) = nullptr;
    int (*topLevelImageCount)(heif_context*) = nullptr;
};
HeifFaultHooks& heifFaultHooks();
