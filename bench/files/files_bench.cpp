// Files and archives, side by side in one run:
//  - reading a 64 MiB set of files through the library's file layer as loose
//    files, from a stored KZA and from a compressed KZA, against PhysFS reading
//    the same set from a stored and from a deflated zip;
//  - the KZA decoder against LZ4's decoder on the same compressible data.
// The set is generated at start in a temporary directory and removed at the end.
#include <ftw.h>
#include <lz4.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/ratio_reporter.h"
#include "core/system_state.h"
#include "file/archive_lz.h"
#include "file/archive_table.h"
#include "file/file_access.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/path_mapping.h"
#include "tools/kzapack/kza_writer.h"

namespace {

// Every file has the same size, which the read-back check and both decode benchmarks rely on: each
// compares the bytes it got with kFileSize.
constexpr int kFileCount = 256;
constexpr size_t kFileSize = 256 * 1024;  // 64 MiB in all
// Each 256 KiB file takes four full 64 KiB reads, then one read that returns 0 and ends the read
// loop.
constexpr size_t kReadChunk = 64 * 1024;

// Filled in by MakeSet from mkdtemp; every benchmark builds its paths under it, and main removes
// the whole tree after the runs.
std::string g_Root;
std::vector<std::string> g_Names;               // "fNNN.bin"
std::vector<std::vector<uint8_t>> g_Data;       // contents
std::vector<std::vector<uint8_t>> g_KzaBlocks;  // compressible files, KZA-encoded
std::vector<std::vector<char>> g_Lz4Blocks;     // the same files, LZ4-encoded
// The three vectors run in step: entry k of each block list encodes file g_Compressible[k]. Only
// indices that are not multiples of 3 qualify, so 170 of the 256 files, and g_CompressibleBytes
// ends at 170 × 262144 = 44564480.
std::vector<size_t> g_Compressible;             // indices of those files
// g_TotalBytes ends at 256 × 262144 = 67108864, the byte count behind every read speed.
uint64_t g_TotalBytes = 0, g_CompressibleBytes = 0;
uint64_t g_CompressedKzaBytes = 0, g_DeflatedZipBytes = 0, g_StoredKzaBytes = 0;  // archive sizes

// Game-like data: a third is noise (pictures already compressed), the rest
// text-like records with much repetition.
std::vector<uint8_t> MakeFile(int index) {
    std::vector<uint8_t> v(kFileSize);
    // The seed depends on the index, so each file differs from the others, yet every run produces
    // the same bytes.
    uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
    // A linear congruential step; the uint32_t arithmetic wraps modulo 2^32.
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    if (index % 3 == 0) {
        // Only the high byte of each step is kept, since the low bits of such a generator repeat
        // with short periods.
        for (auto& b : v) b = static_cast<uint8_t>(next() >> 24);
        return v;
    }
    static const char* words[] = {"sprite ", "enemy ",  "beam ", "alarm ", "tile ",  "score ",
                                  "level ",  "player ", "0123 ", "wall ",  "floor ", "door "};
    size_t i = 0;
    while (i < v.size()) {
        // The top four bits are zero about once in 16 steps; a random byte is then inserted, so
        // the repetition is not perfect. Note that this test itself consumes a step.
        if ((next() >> 28) == 0) {
            v[i++] = static_cast<uint8_t>(next() >> 24);
            continue;
        }
        const char* w = words[(next() >> 24) % 12];
        // A word may be cut off at the end, so the file is exactly kFileSize long.
        for (size_t k = 0; w[k] && i < v.size(); k++) v[i++] = static_cast<uint8_t>(w[k]);
    }
    return v;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, since a buffered write can fail only when it is flushed.
    return fclose(f) == 0 && ok;
}

std::string Windows(const std::string& posix) {
    char out[1024];
    // An empty result stands for a failed conversion into the 1024-byte buffer.
    if (plat::PosixToWindowsPath(posix.c_str(), out, sizeof(out)) != 0) return "";
    return out;
}

bool MakeSet() {
    char pattern[] = "/tmp/kzbenchfilesXXXXXX";
    // mkdtemp rewrites the XXXXXX in pattern in place, so g_Root takes the name actually created.
    if (!mkdtemp(pattern)) return false;
    g_Root = pattern;
    // The mkdir results are not checked; a missing directory shows up later as a failed
    // WriteWhole.
    for (const char* d : {"/loose", "/loose/Data", "/stored", "/packed", "/zip"}) mkdir((g_Root + d).c_str(), 0700);
    std::vector<KzaPackFile> stored, packed;
    for (int i = 0; i < kFileCount; i++) {
        char name[32];
        // Names run f000.bin to f255.bin, so name order equals index order.
        snprintf(name, sizeof(name), "f%03d.bin", i);
        g_Names.push_back(name);
        g_Data.push_back(MakeFile(i));
        g_TotalBytes += g_Data.back().size();
        if (!WriteWhole(g_Root + "/loose/Data/" + name, g_Data.back())) return false;
        // Each file is listed for both archives, differing only in the flag: false for the list
        // written to stored/, true for the list written to packed/.
        stored.push_back({name, g_Data.back(), false});
        packed.push_back({name, g_Data.back(), true});
    }
    std::vector<uint8_t> archive;
    std::string error;
    KzaPackOptions options;
    if (BuildKzaArchive(stored, {}, options, &archive, &error) < 0 || !WriteWhole(g_Root + "/stored/Data.kza", archive))
        return false;
    // The size is recorded here, before archive is passed to the second build.
    g_StoredKzaBytes = archive.size();
    if (BuildKzaArchive(packed, {}, options, &archive, &error) < 0 || !WriteWhole(g_Root + "/packed/Data.kza", archive))
        return false;
    g_CompressedKzaBytes = archive.size();
    // The zips, made by Python's zipfile (stored and deflated).
    std::string cmd = "cd '" + g_Root +
                      "/loose/Data' && python3 -c \"import zipfile,os,sys\n"
                      "for name,mode in "
                      "(('../../zip/stored.zip',zipfile.ZIP_STORED),('../../zip/deflated.zip',zipfile.ZIP_DEFLATED)):\n"
                      "  z=zipfile.ZipFile(name,'w',mode)\n"
                      "  [z.write(f) for f in sorted(os.listdir('.'))]\n"
                      "  z.close()\"";
    // The command first changes into loose/Data, so the zip entries carry bare names such as
    // f000.bin, the names PHYSFS_openRead looks up at the mount root. A non-zero status, for
    // example when python3 is absent, fails the whole set.
    if (system(cmd.c_str()) != 0) return false;
    struct stat zipStat {};
    if (stat((g_Root + "/zip/deflated.zip").c_str(), &zipStat) != 0) return false;
    // Only the deflated zip's size is kept, for the size report in main.
    g_DeflatedZipBytes = static_cast<uint64_t>(zipStat.st_size);
    for (size_t i = 0; i < g_Data.size(); i++) {
        // Multiples of 3 are the noise files MakeFile produces, so they are left out of the
        // decoder comparison.
        if (i % 3 == 0) continue;
        g_Compressible.push_back(i);
        g_CompressibleBytes += g_Data[i].size();
        std::vector<uint8_t> block;
        EncodeKzaLz(g_Data[i].data(), g_Data[i].size(), 32, &block);
        g_KzaBlocks.push_back(std::move(block));
        // LZ4_compressBound gives the worst-case output size, so compression never runs short of
        // room; the buffer is shrunk to n afterwards.
        std::vector<char> lz(static_cast<size_t>(LZ4_compressBound(static_cast<int>(g_Data[i].size()))));
        int n = LZ4_compress_default(reinterpret_cast<const char*>(g_Data[i].data()), lz.data(),
                                     static_cast<int>(g_Data[i].size()), static_cast<int>(lz.size()));
        if (n <= 0) return false;
        lz.resize(static_cast<size_t>(n));
        g_Lz4Blocks.push_back(std::move(lz));
    }
    return true;
}

// An nftw callback. With FTW_DEPTH, a directory's contents are visited before the directory
// itself, so remove() finds each directory already empty. A non-zero return stops the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// Reads every file of the set through the library's active file access set,
// from the directory given as current.
void ReadSetThroughLibrary(benchmark::State& state, const std::string& dir) {
    // The same relative name "Data\\fNNN.bin" is opened in all three directories: loose/ has a
    // Data directory, while stored/ and packed/ hold Data.kza instead.
    plat::SetCurrentDirectoryA(Windows(g_Root + dir).c_str());
    StartArchiveManager();
    SystemState.PlainFileAccess = 0;
    SelectFileAccessSet(nullptr);
    std::vector<uint8_t> buf(kReadChunk);
    // Once, untimed: every file reads back as it was written.
    for (size_t i = 0; i < g_Names.size(); i++) {
        FileHandle h = FileAccessOpen(("Data\\" + g_Names[i]).c_str(), 0, 1);
        // Asking for one byte more than kFileSize makes a longer file show up as n != kFileSize.
        std::vector<uint8_t> whole(kFileSize + 1);
        // n is -1 when the open fails, so the check below fails too.
        int32_t n = h ? FileAccessRead(whole.data(), 1, static_cast<uint32_t>(whole.size()), h) : -1;
        if (h) FileAccessClose(h);
        if (n != static_cast<int32_t>(kFileSize) || memcmp(whole.data(), g_Data[i].data(), kFileSize) != 0) {
            state.SkipWithError("read back differs");
            return;
        }
    }
    uint64_t check = 0;
    for (auto _ : state) {
        for (const std::string& name : g_Names) {
            FileHandle h = FileAccessOpen(("Data\\" + name).c_str(), 0, 1);
            if (!h) {
                state.SkipWithError("open failed");
                return;
            }
            int32_t n;
            while ((n = FileAccessRead(buf.data(), 1, kReadChunk, h)) > 0) check += buf[static_cast<size_t>(n) - 1];
            FileAccessClose(h);
        }
    }
    benchmark::DoNotOptimize(check);
    // For example, 10 iterations count as 10 × 64 MiB = 671088640 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_TotalBytes));
    // Paired with StartArchiveManager above, so each directory's benchmark starts a fresh manager.
    StopArchiveManager();
}

void BM_Library_Loose(benchmark::State& state) {
    ReadSetThroughLibrary(state, "/loose");
}
void BM_Library_StoredKza(benchmark::State& state) {
    ReadSetThroughLibrary(state, "/stored");
}
void BM_Library_CompressedKza(benchmark::State& state) {
    ReadSetThroughLibrary(state, "/packed");
}

void ReadSetThroughPhysfs(benchmark::State& state, const char* zip) {
    std::string path = g_Root + "/zip/" + zip;
    // The final 1 appends the zip to the end of the search path, mounted at the root.
    if (!PHYSFS_mount(path.c_str(), "/", 1)) {
        state.SkipWithError("mount failed");
        return;
    }
    std::vector<uint8_t> buf(kReadChunk);
    uint64_t check = 0;
    for (auto _ : state) {
        for (const std::string& name : g_Names) {
            PHYSFS_File* f = PHYSFS_openRead(name.c_str());
            if (!f) {
                state.SkipWithError("open failed");
                // break ends only the file loop of this iteration; the unmount below still runs.
                break;
            }
            PHYSFS_sint64 n;
            while ((n = PHYSFS_readBytes(f, buf.data(), kReadChunk)) > 0) check += buf[static_cast<size_t>(n) - 1];
            PHYSFS_close(f);
        }
    }
    benchmark::DoNotOptimize(check);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_TotalBytes));
    // Both zips hold the same names at the same mount point. Without this unmount, the next
    // benchmark would still find the entries in the zip mounted earlier, since it comes first in
    // the search path.
    PHYSFS_unmount(path.c_str());
}

void BM_Physfs_StoredZip(benchmark::State& state) {
    ReadSetThroughPhysfs(state, "stored.zip");
}
void BM_Physfs_DeflatedZip(benchmark::State& state) {
    ReadSetThroughPhysfs(state, "deflated.zip");
}

void BM_Decode_Kza(benchmark::State& state) {
    // out is exactly one file long, so a block decodes correctly only when it returns kFileSize.
    std::vector<uint8_t> out(kFileSize);
    for (auto _ : state) {
        for (const auto& block : g_KzaBlocks) {
            int32_t n = DecodeArchiveLz(block.data(), static_cast<uint32_t>(block.size()), out.data(),
                                        static_cast<uint32_t>(out.size()));
            if (n != static_cast<int32_t>(kFileSize)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Decoded bytes are counted, 44564480 per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_CompressibleBytes));
}

void BM_Decode_Lz4(benchmark::State& state) {
    std::vector<char> out(kFileSize);
    for (auto _ : state) {
        for (const auto& block : g_Lz4Blocks) {
            // LZ4_decompress_safe returns the decoded size, or a negative value on a malformed
            // block, and never writes past out's capacity.
            int n = LZ4_decompress_safe(block.data(), out.data(), static_cast<int>(block.size()),
                                        static_cast<int>(out.size()));
            if (n != static_cast<int>(kFileSize)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_CompressibleBytes));
}

// Each benchmark runs for at least one second and counts CPU time across all of the process's
// threads.
BENCHMARK(BM_Library_Loose)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Library_StoredKza)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Library_CompressedKza)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Physfs_StoredZip)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Physfs_DeflatedZip)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Decode_Kza)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Decode_Lz4)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    kzbench::Initialize(&argc, argv);
    // PhysFS must be started before any PHYSFS_mount in the zip benchmarks.
    if (!PHYSFS_init(argv[0])) {
        fprintf(stderr, "PhysFS cannot start\n");
        return 1;
    }
    if (!MakeSet()) {
        fprintf(stderr, "cannot make the data set\n");
        return 1;
    }
    // Bytes per second, by function name (the names carry a min_time suffix).
    kzbench::RatioReporter reporter(kzbench::Measure::Counter, "bytes_per_second", kzbench::Key::Function);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PHYSFS_deinit();
    // Runs after PHYSFS_deinit, so the zips are closed before they are removed. FTW_PHYS keeps the
    // walk from following symbolic links, and 16 caps the descriptors nftw keeps open.
    nftw(g_Root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);

    // reporter.Value gives bytes per second, divided here by 2^20; for example, 67108864 bytes per
    // second prints as 64.0.
    auto mbps = [&reporter](const char* name) { return reporter.Value(name) / (1024.0 * 1024.0); };
    auto mb = [](uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    // A compressed archive's speed goes with its size: a smaller archive may
    // be slower to read.
    const struct {
        const char* name;
        uint64_t archiveBytes;  // 0: loose files or no archive
    } speeds[] = {{"BM_Library_Loose", 0},
                  {"BM_Library_StoredKza", g_StoredKzaBytes},
                  {"BM_Library_CompressedKza", g_CompressedKzaBytes},
                  {"BM_Physfs_StoredZip", 0},
                  {"BM_Physfs_DeflatedZip", g_DeflatedZipBytes},
                  {"BM_Decode_Kza", 0},
                  {"BM_Decode_Lz4", 0}};
    for (const auto& s : speeds) {
        // Archive rows also print the archive's size next to the 64 MiB set, since a compressed
        // archive's speed goes with its size.
        if (s.archiveBytes != 0) {
            printf("MB/s %s %.1f (archive %.1f MB of %.1f MB)\n", s.name, mbps(s.name), mb(s.archiveBytes),
                   mb(g_TotalBytes));
        } else {
            printf("MB/s %s %.1f\n", s.name, mbps(s.name));
        }
    }
    reporter.PrintRatio("stored_kza_read_vs_physfs_stored_zip", "BM_Library_StoredKza", "BM_Physfs_StoredZip", 3);
    reporter.PrintRatio("compressed_kza_read_vs_physfs_deflated_zip", "BM_Library_CompressedKza",
                        "BM_Physfs_DeflatedZip", 3);
    printf("size compressed_kza %.1f MB, deflated_zip %.1f MB, of %.1f MB\n", mb(g_CompressedKzaBytes),
           mb(g_DeflatedZipBytes), mb(g_TotalBytes));
    reporter.PrintRatio("loose_read_vs_physfs_stored_zip", "BM_Library_Loose", "BM_Physfs_StoredZip", 3);
    reporter.PrintRatio("kza_decoder_vs_lz4_decoder", "BM_Decode_Kza", "BM_Decode_Lz4", 3);
    kzbench::PrintLoad("end");
    return 0;
}
