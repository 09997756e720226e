// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzzer's bytes as a file: the reader and the library take paths. The folder lives in
// /dev/shm when there is one, so a run does not wear the disk.
#pragma once

#include "core/readers/heif_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

class FuzzFolder {
public:
    FuzzFolder() {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/lumaport-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()))
            path_ = pattern;
        else
            std::abort();
    }
    std::string file(const char* name) const { return path_ + "/" + name; }
    // Writes the bytes to `name` and returns its path.
    std::string write(const char* name, const uint8_t* data, size_t size) const {
        const std::string p = file(name);
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f)
            std::abort();
        if (size && std::fwrite(data, 1, size, f) != size)
            std::abort();
        std::fclose(f);
        return p;
    }
    // Removes every file of the folder but `keep`; returns how many of them were hidden (the
    // library's temporary files are).
    int removeAllBut(const char* keep) const {
        DIR* d = opendir(path_.c_str());
        if (!d)
            std::abort();
        int hidden = 0;
        while (const dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 ||
                std::strcmp(e->d_name, keep) == 0)
                continue;
            hidden += e->d_name[0] == '.';
            std::remove(file(e->d_name).c_str());
        }
        closedir(d);
        return hidden;
    }

private:
    std::string path_;
};

// Holds libheif initialised for the whole run, as the program does: the plugins stay loaded
// instead of being loaded and unloaded for every input. Never freed: unloading them at exit
// would turn their memory into false leaks.
inline void holdLibheifForTheRun() {
    static HeifLibrary* library = new HeifLibrary;
    (void)library;
}
