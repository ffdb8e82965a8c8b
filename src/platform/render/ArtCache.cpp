// The art cache's files, the painting threads and the background writes.
#include "platform/render/ArtCache.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/SpriteLibrary.h"

namespace velk {
namespace {

// Loads families of painted sprites from disk, paints those without a usable file, uploads both
// kinds as textures and saves the new paintings. MakeFamilies drives it: Decode accepts or refuses
// each file, painting threads collect sprites through AddPaintedSprite into their own family's
// list, and the calling thread joins them and uploads. Encode and Decode must agree on one byte
// layout, closed by a checksum. The folder and key are shared by all calls and read without a
// lock, so Configure has to come before MakeFamilies; an empty folder turns reading and writing
// off.
constexpr char kMagic[8] = {'V', 'E', 'L', 'K', 'A', 'R', 'T', '1'};
// The longest sprite name, in bytes, that Decode accepts; a longer one makes it refuse the whole
// file.
constexpr size_t kMaxName = 256;

// The family being painted on this thread, if any.
thread_local std::vector<PaintedSprite>* t_family = nullptr;

std::string g_folder;
std::string g_key;

// Writes still running; joined before the next configuration, by FinishWrites and at exit.
struct BackgroundWrites {
    std::mutex mutex;
    std::vector<std::thread> threads;
    // Takes the list out under the lock and joins after releasing it, so a long write does not
    // block a thread that wants to add another. Calling it with nothing running is harmless.
    void JoinAll() {
        std::vector<std::thread> running;
        {
            std::lock_guard<std::mutex> lock(mutex);
            running.swap(threads);
        }
        for (std::thread& t : running) t.join();
    }
    // A std::thread destroyed while still joinable terminates the program, so the list must be
    // emptied before it goes.
    ~BackgroundWrites() { JoinAll(); }
};
BackgroundWrites g_writes;

// Writes the low byte first whatever the machine's byte order: 0x11223344 becomes 44 33 22 11, the
// order Reader::U32 expects.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A checksum of 64-bit words in four lanes (FNV-style), quick enough to check megabytes at start.
uint64_t Checksum(const uint8_t* data, size_t size) {
    constexpr uint64_t kPrime = 0x100000001b3ULL;
    uint64_t lane[4] = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL, 0x9e3779b97f4a7c15ULL,
                        0xc2b2ae3d27d4eb4fULL};
    size_t i = 0;
    // Whole 32-byte blocks feed the lanes, the rest goes in bytewise below: 70 bytes make two
    // blocks and 6 single bytes.
    for (; i + 32 <= size; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t word;
            // Copied rather than read through a cast pointer, since the data need not be aligned
            // to 8 bytes.
            std::memcpy(&word, data + i + 8 * k, 8);
            lane[k] = (lane[k] ^ word) * kPrime;
        }
    }
    uint64_t h = lane[0] ^ std::rotl(lane[1], 17) ^ std::rotl(lane[2], 31) ^ std::rotl(lane[3], 47);
    for (; i < size; ++i) h = (h ^ data[i]) * kPrime;
    return (h ^ uint64_t(size)) * kPrime;
}

// Reads little-endian fields, refusing to run past the end.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool U32(uint32_t* v) {
        if (left < 4) return false;
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return true;
    }
    // Hands out a pointer into the buffer, not a copy, so it is valid only while the buffer lives.
    // Comparing with `left` first means a huge n from a file is refused before the pointer moves.
    bool Bytes(size_t n, const uint8_t** out) {
        if (left < n) return false;
        *out = p;
        p += n;
        left -= n;
        return true;
    }
};

// The family's name alone picks the file, so two families with the same name would overwrite each
// other's art.
std::string FilePath(const SpriteFamily& family) { return g_folder + "/" + family.name + ".art"; }
// Joins both keys, so a change in either one makes the stored file stale: "v3" and "ball" give
// "v3|ball".
std::string FileKey(const SpriteFamily& family) { return g_key + "|" + family.key; }

void Upload(RenderDevice& device, const std::vector<PaintedSprite>& sprites) {
    for (const PaintedSprite& s : sprites) {
        SpriteLibrary::Add(
            s.name, {device.CreateTexture(s.width, s.height, s.pixels.data(), s.repeat), s.width, s.height});
    }
}

// In the browser a thread starts only once the page's loop has run, which a painter joined within
// the same frame never sees: there the art is painted and written on the calling thread.
#ifdef __EMSCRIPTEN__
constexpr bool kPaintOnThreads = false;
#else
constexpr bool kPaintOnThreads = true;
#endif

// Takes its arguments by value and moves them into the closure, so the thread depends on neither
// the caller's data nor the folder and key globals.
void WriteInBackground(std::string path, std::string key, std::vector<PaintedSprite> sprites) {
    auto write = [path = std::move(path), key = std::move(key), sprites = std::move(sprites)] {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        // Tests the error code because create_directories also returns false when the folder
        // already exists.
        if (ec || !WriteFileAtomic(path, ArtCache::Encode(key, sprites)))
            LogWarning("art cache: cannot write " + path + "; the art will be painted again next time");
    };
    if (!kPaintOnThreads) {
        write();
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(g_writes.mutex);
        // The thread gets a copy of the closure; `write` keeps its data and can still run in the
        // handler below.
        g_writes.threads.emplace_back(write);
    } catch (const std::system_error&) {
        write();  // no thread to spare: write now
    }
}

}  // namespace

// Waits first, so no write begun under the old folder and key is still under way once the new ones
// apply.
void ArtCache::Configure(std::string folder, std::string key) {
    g_writes.JoinAll();
    g_folder = std::move(folder);
    g_key = std::move(key);
}

const std::string& ArtCache::folder() { return g_folder; }

void ArtCache::FinishWrites() { g_writes.JoinAll(); }

std::vector<uint8_t> ArtCache::Encode(std::string_view key, const std::vector<PaintedSprite>& sprites) {
    // The exact final size: magic, key length and sprite count, key, checksum, then 16 bytes of
    // fields plus name and pixels per sprite. A 3-byte key and one 2x2 sprite with a 2-byte name
    // give 27 + 34 = 61.
    size_t size = sizeof(kMagic) + 8 + key.size() + 8;
    for (const PaintedSprite& s : sprites) size += 16 + s.name.size() + s.pixels.size() * 4;
    std::vector<uint8_t> out;
    out.reserve(size);
    out.insert(out.end(), kMagic, kMagic + sizeof(kMagic));
    PutU32(out, uint32_t(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    PutU32(out, uint32_t(sprites.size()));
    for (const PaintedSprite& s : sprites) {
        PutU32(out, uint32_t(s.name.size()));
        out.insert(out.end(), s.name.begin(), s.name.end());
        PutU32(out, uint32_t(s.width));
        PutU32(out, uint32_t(s.height));
        PutU32(out, s.repeat ? 1u : 0u);
        for (uint32_t p : s.pixels) PutU32(out, p);
    }
    const uint64_t sum = Checksum(out.data(), out.size());
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(sum >> (8 * i)));
    return out;
}

// Returns true only if checksum, key and every field fit; `out` is meaningful only then.
bool ArtCache::Decode(const std::vector<uint8_t>& bytes, std::string_view key,
                      std::vector<PaintedSprite>* out) {
    out->clear();
    if (bytes.size() < sizeof(kMagic) + 8 + 8 || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
        return false;
    const size_t body = bytes.size() - 8;
    uint64_t stored = 0;
    for (int i = 0; i < 8; ++i) stored |= uint64_t(bytes[body + size_t(i)]) << (8 * i);
    if (Checksum(bytes.data(), body) != stored) return false;
    Reader r{bytes.data() + sizeof(kMagic), body - sizeof(kMagic)};
    uint32_t keySize = 0, count = 0;
    const uint8_t* keyBytes = nullptr;
    if (!r.U32(&keySize) || !r.Bytes(keySize, &keyBytes)) return false;
    if (std::string_view(reinterpret_cast<const char*>(keyBytes), keySize) != key) return false;
    // Each sprite takes at least its four 4-byte fields, so 160 bytes left allow at most 10.
    // Checking this before the resize keeps a bad count from allocating a huge list.
    if (!r.U32(&count) || count > r.left / 16) return false;
    out->resize(count);
    for (PaintedSprite& s : *out) {
        uint32_t nameSize = 0, w = 0, h = 0, repeat = 0;
        const uint8_t* name = nullptr;
        const uint8_t* pixels = nullptr;
        if (!r.U32(&nameSize) || nameSize > kMaxName || !r.Bytes(nameSize, &name)) return false;
        if (!r.U32(&w) || !r.U32(&h) || !r.U32(&repeat) || repeat > 1) return false;
        // Both sides are bounded before they are multiplied and converted to int.
        if (w < 1 || h < 1 || w > uint32_t(RenderDevice::kMaxTextureSide) ||
            h > uint32_t(RenderDevice::kMaxTextureSide))
            return false;
        const size_t count4 = size_t(w) * size_t(h);
        if (!r.Bytes(count4 * 4, &pixels)) return false;
        s.name.assign(reinterpret_cast<const char*>(name), nameSize);
        s.width = int(w);
        s.height = int(h);
        s.repeat = repeat == 1;
        s.pixels.resize(count4);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(s.pixels.data(), pixels, count4 * 4);
        } else {
            for (size_t i = 0; i < count4; ++i) {
                const uint8_t* q = pixels + 4 * i;
                s.pixels[i] =
                    uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
            }
        }
    }
    // Bytes left over mean the count and the contents disagree.
    if (r.left != 0) return false;
    return true;
}

void ArtCache::MakeFamilies(RenderDevice& device, const std::vector<SpriteFamily>& families) {
    struct Made {
        std::vector<PaintedSprite> sprites;
        bool cached = false;
        std::thread painter;
    };
    // Sized once and never grown, because the painting threads hold references to its elements.
    std::vector<Made> made(families.size());
    std::vector<size_t> missing;
    for (size_t i = 0; i < families.size(); ++i) {
        if (!g_folder.empty()) {
            const std::string path = FilePath(families[i]);
            if (auto bytes = ReadFileBytes(path)) {
                made[i].cached = Decode(*bytes, FileKey(families[i]), &made[i].sprites);
                if (!made[i].cached)
                    LogInfo("art cache: " + path + " is stale or damaged; painting it again");
            }
        }
        if (!made[i].cached) missing.push_back(i);
    }
    // Points this thread's t_family at the family's own list, so painters running side by side
    // share no list and need no lock.
    auto paint = [&](size_t i) {
        t_family = &made[i].sprites;
        families[i].paint();
        t_family = nullptr;
    };
    // Every family but the last missing one gets a thread; that one is painted here meanwhile.
    for (size_t n = 0; kPaintOnThreads && n + 1 < missing.size(); ++n) {
        const size_t i = missing[n];
        try {
            made[i].painter = std::thread(paint, i);
        } catch (const std::system_error&) {
            paint(i);
        }
    }
    if (!kPaintOnThreads) {
        for (size_t i : missing) paint(i);
    } else if (!missing.empty()) {
        paint(missing.back());
    }
    for (size_t i = 0; i < families.size(); ++i) {
        // Families that were cached or painted on this thread have no joinable painter. The join
        // must precede the upload, which reads what the painter wrote.
        if (made[i].painter.joinable()) made[i].painter.join();
        Upload(device, made[i].sprites);
        // Comes after the upload because the sprites are moved away here.
        if (!made[i].cached && !g_folder.empty())
            WriteInBackground(FilePath(families[i]), FileKey(families[i]), std::move(made[i].sprites));
    }
}

void AddPaintedSprite(RenderDevice& device, const std::string& name, const Canvas& canvas, bool repeat) {
    // While a family is being painted, only pixels are recorded and the device is left alone;
    // MakeFamilies uploads them later. Outside of that the texture is made at once.
    if (t_family) {
        t_family->push_back({name, canvas.Width(), canvas.Height(), repeat, canvas.UploadPixels(repeat)});
        return;
    }
    SpriteLibrary::Add(name, {canvas.Upload(device, repeat), canvas.Width(), canvas.Height()});
}

}  // namespace velk
