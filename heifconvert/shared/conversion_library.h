// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion library's entry points, for the programs that load it only when they convert:
// lumaport-convert after its start with the memory settings, and the program when it converts
// without a helper process. Linked, the library and the hundred libraries libavcodec brings
// along cost every start 40-50 ms and 40 MB of mappings, though most starts never convert.
//
// Where HEIFCONVERT_SONAME is defined (Linux), the library is loaded by that name through the
// calling program's RUNPATH: beside it in the build tree, in the private library folder when
// installed. Elsewhere the program links the library and these are its own addresses.
#pragma once

#include <heifconvert/heifconvert.h>

#include <string>

#if defined(HEIFCONVERT_SONAME)
#include <dlfcn.h>
#include <link.h>
#include <vector>
#endif

namespace heifconvert {

struct ConversionEntries {
    decltype(&convertimage) convert = nullptr;
    decltype(&convertimage_detailed) convertDetailed = nullptr;
    decltype(&convertimage_result_text) resultText = nullptr;
    decltype(&convertimage_with_options) convertWithOptions = nullptr;
    decltype(&heifconvert_options_init) initOptions = nullptr;
    std::string error; // why the library could not be loaded; empty when it was

    bool loaded() const {
        return convert && convertDetailed && resultText && convertWithOptions && initOptions;
    }
};

#if defined(HEIFCONVERT_SONAME)
// The library from the folders the program itself searches (its RUNPATH, with $ORIGIN made
// its folder). dlopen looks in the RUNPATH of the code that calls it, which is no longer the
// program's where a tool wraps dlopen: a sanitizer's runtime, a memory profiler.
inline void* openFromProgramSearchPath() {
    void* program = ::dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (!program || ::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size == 0)
        return nullptr;
    std::vector<unsigned char> bytes(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(bytes.data());
    *info = size;
    if (::dlinfo(program, RTLD_DI_SERINFOSIZE, info) != 0 ||
        ::dlinfo(program, RTLD_DI_SERINFO, info) != 0)
        return nullptr;
    for (unsigned i = 0; i < info->dls_cnt; ++i) {
        const std::string path =
            std::string(info->dls_serpath[i].dls_name) + "/" + HEIFCONVERT_SONAME;
        if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    return nullptr;
}
#endif

// Loads the library (a second load finds the one already in the process).
inline ConversionEntries loadConversionLibrary() {
    ConversionEntries entries;
#if defined(HEIFCONVERT_SONAME)
    void* handle = ::dlopen(HEIFCONVERT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        handle = openFromProgramSearchPath();
    if (!handle) {
        const char* why = ::dlerror();
        entries.error =
            std::string("cannot load the conversion library: ") + (why ? why : HEIFCONVERT_SONAME);
        return entries;
    }
    entries.convert = reinterpret_cast<decltype(entries.convert)>(::dlsym(handle, "convertimage"));
    entries.convertDetailed = reinterpret_cast<decltype(entries.convertDetailed)>(
        ::dlsym(handle, "convertimage_detailed"));
    entries.resultText =
        reinterpret_cast<decltype(entries.resultText)>(::dlsym(handle, "convertimage_result_text"));
    entries.convertWithOptions = reinterpret_cast<decltype(entries.convertWithOptions)>(
        ::dlsym(handle, "convertimage_with_options"));
    entries.initOptions = reinterpret_cast<decltype(entries.initOptions)>(
        ::dlsym(handle, "heifconvert_options_init"));
    if (!entries.loaded())
        entries.error = std::string(HEIFCONVERT_SONAME) + " is not the conversion library";
#else
    entries.convert = &convertimage;
    entries.convertDetailed = &convertimage_detailed;
    entries.resultText = &convertimage_result_text;
    entries.convertWithOptions = &convertimage_with_options;
    entries.initOptions = &heifconvert_options_init;
#endif
    return entries;
}

// The library loaded on first use, once for the whole process (safe from any thread).
inline const ConversionEntries& conversionLibrary() {
    static const ConversionEntries entries = loadConversionLibrary();
    return entries;
}

} // namespace heifconvert
