// SPDX-License-Identifier: GPL-3.0-or-later
// Memory settings for a process whose work is converting pictures (lumaport-convert, the
// program's helper processes).
//
// A conversion allocates and frees tens of megabytes of planes and tile buffers. With glibc's
// defaults the big blocks are mapped and unmapped each time and the heap is trimmed after every
// file, so the process faults in every page again at about 15 microseconds a page on a virtual
// machine: half the CPU time of a one-file process went there. Keeping freed memory in the heap
// and backing it with transparent huge pages cuts the faults by more than ten times.
//
// glibc reads these settings only when a process starts, so the process starts itself once more
// with them in its environment; that costs a millisecond or two when the heavy libraries are
// loaded only after it (lumaport-convert loads the conversion library late for that reason).
#pragma once

#include <cstdlib> // before the test: it defines __GLIBC__
#include <cstring>
#include <string>
#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>
#endif

namespace heifconvert {

// top_pad: grow the heap 64 MiB at a time; trim_threshold: return memory to the system only
// above 128 MiB of free heap, so a long-lived helper does not keep a huge photo's memory;
// mmap_threshold: map blocks of their own only from 32 MiB; hugetlb: huge pages where the
// kernel gives them on request; arena_max: the threads that decode a picture's bands share two
// heaps instead of one each, each padded as above (a 12 MP grid on both cores: 47 MiB peak
// against 51, the 200 MP photo 115 against 128, in the same CPU time; one heap saves more but
// cost 2-4% CPU time).
inline constexpr const char* kConversionMallocTunables =
    "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864:"
    "glibc.malloc.trim_threshold=134217728:glibc.malloc.mmap_threshold=33554432:"
    "glibc.malloc.arena_max=2";

// The value of GLIBC_TUNABLES that adds the settings to `current` (the variable's value, may be
// null); empty when they are there already, or the user chose malloc settings of their own.
inline std::string conversionTunables(const char* current) {
    if (current && std::strstr(current, "glibc.malloc.hugetlb"))
        return {};
    std::string value = kConversionMallocTunables;
    if (current && *current)
        value = std::string(current) + ":" + value;
    return value;
}

// Starts the running program again with the settings, unless it already has them. Returns only
// when they are in place or cannot be applied (then the process just runs with the defaults).
// A process that starts a converting process can give it the settings in its environment
// (conversionTunables) and spare it the second start.
inline void useConversionMemorySettings(char** argv) {
#if defined(__linux__) && defined(__GLIBC__)
    const std::string value = conversionTunables(std::getenv("GLIBC_TUNABLES"));
    if (value.empty())
        return; // already applied, or the user chose their own
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Could not start again (no /proc): go on with the defaults, and leave the variable set so
    // that a process started from here does not try in vain too.
#else
    (void)argv;
#endif
}

} // namespace heifconvert
