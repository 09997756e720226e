// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion library as the program's workers use it: one process, N threads, each taking
// the next file and calling convertimage, so that libheif's plugins, the thread's buffers and
// the memory the allocator keeps stay warm between files.
// Usage: warm_batch THREADS OUTDIR EXT FILE... ; prints wall and CPU seconds and failures.
#include <heifconvert/heifconvert.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: warm_batch THREADS OUTDIR EXT FILE...\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const std::string out = argv[2], ext = argv[3];
    std::vector<std::string> files(argv + 4, argv + argc);
    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    timespec c0;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                const std::string target = out + "/" + std::to_string(i) + "." + ext;
                if (convertimage(files[i].c_str(), target.c_str(), 90, 0, 0) != 0)
                    ++failures;
            }
        });
    for (auto& t : pool)
        t.join();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    timespec c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    const double cpu = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) * 1e-9;
    std::printf("%.3f %.3f %d\n", wall, cpu, failures.load());
    return 0;
}
