// Text as textures. Each language has a chain of fonts (its own first, then a Latin font, then the CJK
// faces); every character takes the first font in the chain that has it, and characters no chain font
// has are looked up in fontconfig by code point. A line is cut into runs of one font, each run is drawn
// by SDL_ttf, and the runs are laid on one baseline. The web build has no fontconfig: its fonts are
// packed with the page under /fonts.
#include "platform/render/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"
#include "platform/render/Utf8.h"

namespace velk {
namespace {

constexpr int kLanguageCount = 8;
// fontconfig language tags, in the order of LanguageHint.
constexpr std::array<const char*, kLanguageCount> kLanguageTags = {"en", "ko", "zh-tw", "zh-cn",
                                                                   "ru", "tr", "pt",    "vi"};
// After a language's own font: a Latin one, then the CJK faces, so a line may mix scripts.
constexpr std::array<const char*, 4> kFallbackTags = {"en", "ko", "zh-cn", "zh-tw"};
// Fonts found for single characters outside every chain, and characters known to have none.
constexpr size_t kMaxExtraFonts = 16;
constexpr size_t kMaxUncovered = 4096;

// The fonts of each language are logged once per run, not once per library.
std::array<bool, kLanguageCount> g_chainLogged{};

struct FontMatch {
    std::string file;
    int index = 0;
    std::string family;
};

#ifdef __EMSCRIPTEN__
// The page's fonts (tools/web-fonts.sh packs them): the CJK faces for their languages, DejaVu for
// the rest, as fontconfig picks them on the desktop.
std::optional<FontMatch> MatchLanguage(const char* tag) {
    const std::string_view t = tag;
    if (t == "ko") return FontMatch{"/fonts/NotoSansCJK-ko.otf", 0, "Noto Sans CJK KR"};
    if (t == "zh-cn") return FontMatch{"/fonts/NotoSansCJK-zh-cn.otf", 0, "Noto Sans CJK SC"};
    if (t == "zh-tw") return FontMatch{"/fonts/NotoSansCJK-zh-tw.otf", 0, "Noto Sans CJK TC"};
    return FontMatch{"/fonts/DejaVuSans.ttf", 0, "DejaVu Sans"};
}

// Every packed font is in every chain already: a character none of them has stays uncovered.
std::optional<FontMatch> MatchCodepoint(uint32_t) { return std::nullopt; }

// The CJK faces are not in the page's first download: the page fetches one the first time a text
// needs it (page.js), and counts each arrival here, so the texts drawn without it are drawn again.
std::atomic<int> g_fontsArrived{0};

void RequestFont(const std::string& file) {
    MAIN_THREAD_ASYNC_EM_ASM({
        if (Module.velkFetchFont) Module.velkFetchFont(UTF8ToString($0));
    }, file.c_str());
}
#else
bool FontconfigReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = FcInit() == FcTrue;
        if (!ready) {
            LogError("text: fontconfig could not load its configuration; no fonts can be found");
            return;
        }
        // fontconfig keeps parts of its configuration until FcFini; free them when the process ends so
        // leak checkers see a clean exit. Nothing uses fontconfig after that.
        std::atexit([] { FcFini(); });
    });
    return ready;
}

// The best font of fontconfig for a pattern, as fc-match would choose it.
std::optional<FontMatch> MatchPattern(FcPattern* pattern) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (!match) return std::nullopt;
    FontMatch found;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        found.file = reinterpret_cast<const char*>(file);
    }
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) found.index = index;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family) {
        found.family = reinterpret_cast<const char*>(family);
    }
    FcPatternDestroy(match);
    if (found.file.empty()) return std::nullopt;
    return found;
}

std::optional<FontMatch> MatchLanguage(const char* tag) {
    if (!FontconfigReady()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(tag));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    auto found = MatchPattern(pattern);
    FcPatternDestroy(pattern);
    return found;
}

// A font that fontconfig says holds the character, or nothing.
std::optional<FontMatch> MatchCodepoint(uint32_t cp) {
    if (!FontconfigReady()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, cp);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    FcCharSet* has = nullptr;
    const bool covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && has &&
                        FcCharSetHasChar(has, cp) == FcTrue;
    std::optional<FontMatch> found;
    if (covers) {
        FontMatch m;
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            m.file = reinterpret_cast<const char*>(file);
        }
        FcPatternGetInteger(match, FC_INDEX, 0, &m.index);
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family) {
            m.family = reinterpret_cast<const char*>(family);
        }
        if (!m.file.empty()) found = m;
    }
    FcPatternDestroy(match);
    return found;
}

#endif

// One face of a font file, opened once per pixel size: switching a single font's size would throw away
// its glyph cache and rerun its hinting, which made every new label size cost a full re-rasterisation.
struct Face {
    FontMatch match;
    std::shared_ptr<const std::vector<uint8_t>> data;  // the file, shared by the faces of a collection
    TTF_Font* probe = nullptr;                         // answers glyph questions; any size will do
    bool tried = false;                                // fonts open on first use: most texts need one
    bool requested = false;                            // the page was asked to fetch it (web)
    struct Sized {
        int size;
        TTF_Font* font;
        uint64_t lastUse;
    };
    std::vector<Sized> sized;
};

// Sizes kept open per face; labels animate through a handful, so this is rarely reached.
constexpr size_t kMaxSizesPerFace = 24;
constexpr int kProbeSize = 16;

// An outline's reach is part of the key: 0 for the text itself.
struct KeyView {
    std::string_view text;
    int size;
    int lang;
    int align;
    int outline;
};
struct Key {
    std::string text;
    int size;
    int lang;
    int align;
    int outline;
};
struct KeyLess {
    using is_transparent = void;
    static KeyView View(const Key& k) { return {k.text, k.size, k.lang, k.align, k.outline}; }
    static KeyView View(const KeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        const KeyView x = View(a), y = View(b);
        return std::tie(x.size, x.lang, x.align, x.outline, x.text) <
               std::tie(y.size, y.lang, y.align, y.outline, y.text);
    }
};

// The coverage of the glyphs grown by a round (elliptical) pen reachX across and reachY up and
// down: every texel takes the strongest glyph texel within the ellipse around it, the pen's edge
// softened over a texel so the rim is smooth at any reach, then the whole at opacity /
// kOutlineOpacitySteps. The image grows by the reach on every side.
constexpr int kOutlineOpacityShift = 5;
constexpr int kOutlineOpacitySteps = 1 << kOutlineOpacityShift;
void StampAround(const std::vector<uint8_t>& alpha, int w, int h, int reachX, int reachY, int opacity,
                 std::vector<uint16_t>* scratch, std::vector<uint8_t>* out) {
    const int ow = w + 2 * reachX, oh = h + 2 * reachY;
    std::vector<uint16_t>& grown = *scratch;
    grown.assign(size_t(ow) * size_t(oh), 0);
    const float rx = float(std::max(reachX, 1)), ry = float(std::max(reachY, 1));
    const float reach = std::max(rx, ry);
    for (int oy = -reachY; oy <= reachY; ++oy) {
        for (int ox = -reachX; ox <= reachX; ++ox) {
            const float e = std::sqrt((float(ox) / rx) * (float(ox) / rx) + (float(oy) / ry) * (float(oy) / ry));
            const int weight = int(std::lround(255 * std::clamp((1 - e) * reach + 1.0f, 0.0f, 1.0f)));
            if (weight == 0) continue;
            for (int y = 0; y < h; ++y) {
                const uint8_t* src = alpha.data() + size_t(y) * size_t(w);
                uint16_t* dst = grown.data() + size_t(y + reachY + oy) * size_t(ow) + size_t(reachX + ox);
                if (weight == 255) {
                    for (int x = 0; x < w; ++x) dst[x] = std::max<uint16_t>(dst[x], src[x]);
                } else {
                    for (int x = 0; x < w; ++x)
                        dst[x] = std::max<uint16_t>(dst[x], uint16_t((src[x] * weight + 127) / 255));
                }
            }
        }
    }
    out->resize(grown.size());
    for (size_t k = 0; k < grown.size(); ++k)
        (*out)[k] = uint8_t((grown[k] * uint32_t(opacity) + kOutlineOpacitySteps / 2) >> kOutlineOpacityShift);
}

// Font files in memory, shared by every library alive: the CJK collection alone is some 20 MB.
std::shared_ptr<const std::vector<uint8_t>> LoadFontFile(const std::string& path) {
    static std::map<std::string, std::weak_ptr<const std::vector<uint8_t>>> loaded;
    if (auto alive = loaded[path].lock()) return alive;
    auto bytes = ReadFileBytes(path);
    if (!bytes) return nullptr;
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
    loaded[path] = shared;
    return shared;
}

bool IsSkippedControl(uint32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

}  // namespace

struct FontLibrary::Impl {
    size_t maxTexts;
    size_t maxPixels;
    bool ttfReady = false;

    std::vector<std::unique_ptr<Face>> faces;  // every font opened, once per file and face index
    uint64_t useTick = 0;
    std::array<std::optional<std::vector<Face*>>, kLanguageCount> chains;
    std::vector<Face*> extras;
    std::set<uint32_t> uncovered;
    bool warnedNoFont = false;
    // Font generations (fetched fonts that came, web) the texture cache and the uncovered
    // characters were made under.
    int texturesGeneration = 0;
    int uncoveredGeneration = 0;

    // The characters no font had may be in the one that came.
    void TakeArrivals() {
        if (const int arrived = FontLibrary::Generation(); arrived != uncoveredGeneration) {
            uncoveredGeneration = arrived;
            uncovered.clear();
        }
    }

    // The cache: most recently used first.
    struct Entry {
        const Key* key;
        TextImage image;
    };
    std::list<Entry> lru;
    std::map<Key, std::list<Entry>::iterator, KeyLess> index;
    size_t cachedPixels = 0;
    uint64_t deviceSerial = 0;

    // Scratch reused by every miss.
    struct Glyph {
        uint32_t cp;
        Face* face;
    };
    struct Run {
        Face* face;
        size_t begin, end;  // into glyphs
        int width;
    };
    struct Line {
        size_t firstRun, runCount;
        int width;
    };
    std::vector<Glyph> glyphs;
    std::vector<Run> runs;
    std::vector<Line> lines;
    std::string runText;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> stamped;
    std::vector<uint16_t> stampScratch;
    // The coverage of the last text rendered without an outline, and what it was.
    std::vector<uint8_t> lastGlyphs;
    Key lastGlyphsKey{};
    std::vector<uint32_t> rgba;

    Impl(size_t texts, size_t pixels) : maxTexts(std::max<size_t>(texts, 1)), maxPixels(pixels) {
        ttfReady = TTF_Init() == 0;
        if (!ttfReady) LogError(std::string("text: SDL_ttf did not start: ") + TTF_GetError());
    }

    ~Impl() {
        for (auto& face : faces) {
            for (const Face::Sized& s : face->sized) TTF_CloseFont(s.font);
            if (face->probe) TTF_CloseFont(face->probe);
        }
        if (ttfReady) TTF_Quit();
    }

    // The face of a match, one per file and face index; not opened yet.
    Face* FindFace(const FontMatch& match) {
        for (auto& face : faces) {
            if (face->match.file == match.file && face->match.index == match.index) return face.get();
        }
        auto face = std::make_unique<Face>();
        face->match = match;
        faces.push_back(std::move(face));
        return faces.back().get();
    }

    // Opens the face the first time it is needed; false when it cannot be opened.
    bool Ready(Face* face) {
#ifdef __EMSCRIPTEN__
        // Not here yet: asked for once, tried again once it has come.
        if (!face->tried && !FileExists(face->match.file)) {
            if (!face->requested) RequestFont(face->match.file);
            face->requested = true;
            return false;
        }
#endif
        if (!face->tried) {
            face->tried = true;
            face->data = LoadFontFile(face->match.file);
            face->probe = Open(*face, kProbeSize);
            if (!face->probe) face->data.reset();
        }
        return face->probe != nullptr;
    }

    TTF_Font* Open(const Face& face, int size) {
        TTF_Font* font = nullptr;
        if (face.data && !face.data->empty()) {
            SDL_RWops* rw = SDL_RWFromConstMem(face.data->data(), int(face.data->size()));
            if (rw) font = TTF_OpenFontIndexRW(rw, 1, size, face.match.index);
        }
        if (!font) {
            LogWarning("text: cannot open font " + face.match.file + " face " +
                       std::to_string(face.match.index) + ": " + TTF_GetError());
            return nullptr;
        }
        // Light hinting keeps shapes true at every size and skips the fonts' own hinting programs.
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        return font;
    }

    // The face at a pixel size, opening it when needed; falls back to the probe if that fails.
    TTF_Font* At(Face* face, int size) {
        ++useTick;
        for (Face::Sized& s : face->sized) {
            if (s.size == size) {
                s.lastUse = useTick;
                return s.font;
            }
        }
        TTF_Font* font = Open(*face, size);
        if (!font) return face->probe;
        if (face->sized.size() >= kMaxSizesPerFace) {
            auto oldest = std::min_element(
                face->sized.begin(), face->sized.end(),
                [](const Face::Sized& a, const Face::Sized& b) { return a.lastUse < b.lastUse; });
            TTF_CloseFont(oldest->font);
            face->sized.erase(oldest);
        }
        face->sized.push_back({size, font, useTick});
        return font;
    }

    const std::vector<Face*>& Chain(LanguageHint lang) {
        const int i = int(lang);
        auto& chain = chains[size_t(i)];
        if (chain) return *chain;
        chain.emplace();
        if (!ttfReady) return *chain;
        auto add = [&](const char* tag) {
            if (auto match = MatchLanguage(tag)) {
                Face* face = FindFace(*match);
                if (std::find(chain->begin(), chain->end(), face) == chain->end()) chain->push_back(face);
            }
        };
        add(kLanguageTags[size_t(i)]);
        for (const char* tag : kFallbackTags) add(tag);
        if (chain->empty() && !warnedNoFont) {
            warnedNoFont = true;
            LogError(std::string("text: no font found for language '") + kLanguageTags[size_t(i)] +
                     "'; install fonts-dejavu-core and fonts-noto-cjk");
        } else if (!chain->empty() && !g_chainLogged[size_t(i)]) {
            g_chainLogged[size_t(i)] = true;
            std::string names;
            for (Face* face : *chain) names += (names.empty() ? "" : ", ") + face->match.family;
            LogInfo(std::string("text: fonts for '") + kLanguageTags[size_t(i)] + "': " + names);
        }
        return *chain;
    }

    // The first font that has a real glyph for cp, or null.
    Face* FaceFor(uint32_t cp, LanguageHint lang) {
        for (Face* face : Chain(lang)) {
            if (Ready(face) && TTF_GlyphIsProvided32(face->probe, cp)) return face;
        }
        for (Face* face : extras) {
            if (TTF_GlyphIsProvided32(face->probe, cp)) return face;
        }
        if (!ttfReady || uncovered.count(cp) || extras.size() >= kMaxExtraFonts) return nullptr;
        if (auto match = MatchCodepoint(cp)) {
            Face* face = FindFace(*match);
            if (Ready(face) && TTF_GlyphIsProvided32(face->probe, cp)) {
                if (std::find(extras.begin(), extras.end(), face) == extras.end()) extras.push_back(face);
                return face;
            }
        }
        if (uncovered.size() < kMaxUncovered) uncovered.insert(cp);
        return nullptr;
    }

    void EvictBack(RenderDevice& device) {
        Entry& last = lru.back();
        device.DestroyTexture(last.image.texture);
        cachedPixels -= size_t(last.image.width) * size_t(last.image.height);
        index.erase(index.find(*last.key));
        lru.pop_back();
    }

    void DropAll(RenderDevice* device) {
        if (device) {
            for (Entry& e : lru) device->DestroyTexture(e.image.texture);
        }
        lru.clear();
        index.clear();
        cachedPixels = 0;
    }

    // Lays the text out and, given a device, renders it; without one it only measures.
    TextImage Layout(RenderDevice* device, std::string_view utf8, int size, LanguageHint lang,
                     TextAlign align, int reachX = 0, int reachY = 0, int opacity = 0);
    TextImage Cached(RenderDevice& device, std::string_view utf8, int pixelSize, LanguageHint lang,
                     TextAlign align, int reachX, int reachY, int opacity);
    Rect Ink(int size, int width, int lineSkip, int ascent, TextAlign align);
};

// The ink of the laid-out lines: from the leftmost to the rightmost glyph edge and from the highest
// glyph top to the lowest glyph bottom. Glyphs inside a run are placed by their advances (kerning
// only pulls them closer), never past the run's measured end.
Rect FontLibrary::Impl::Ink(int size, int width, int lineSkip, int ascent, TextAlign align) {
    float left = 0, right = 0, top = 0, bottom = 0;
    bool any = false;
    for (size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        int pen = align == TextAlign::Left     ? 0
                  : align == TextAlign::Center ? (width - line.width) / 2
                                               : width - line.width;
        const int baselineY = int(l) * lineSkip + ascent;
        for (size_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
            const Run& run = runs[r];
            TTF_Font* font = At(run.face, size);
            int advanced = 0;
            for (size_t k = run.begin; k < run.end; ++k) {
                int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
                if (TTF_GlyphMetrics32(font, glyphs[k].cp, &minx, &maxx, &miny, &maxy, &advance) != 0)
                    continue;
                const int at = pen + std::min(advanced, run.width);
                advanced += advance;
                if (maxx <= minx || maxy <= miny) continue;  // no ink: a space
                const float gl = float(at + minx), gr = float(at + maxx);
                const float gt = float(baselineY - maxy), gb = float(baselineY - miny);
                left = any ? std::min(left, gl) : gl;
                right = any ? std::max(right, gr) : gr;
                top = any ? std::min(top, gt) : gt;
                bottom = any ? std::max(bottom, gb) : gb;
                any = true;
            }
            pen += run.width;
        }
    }
    if (!any) return {};
    return {left, top, right - left, bottom - top};
}

TextImage FontLibrary::Impl::Layout(RenderDevice* device, std::string_view utf8, int size, LanguageHint lang,
                                    TextAlign align, int reachX, int reachY, int opacity) {
    Face* primary = nullptr;
    for (Face* face : Chain(lang)) {
        if (Ready(face)) {
            primary = face;
            break;
        }
    }
    if (!primary) return {};

    // Characters with their fonts; a line break is a glyph with no font.
    glyphs.clear();
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t cp = DecodeUtf8(utf8, &pos);
        if (cp == '\n') {
            glyphs.push_back({cp, nullptr});
            continue;
        }
        if (cp == '\t') cp = ' ';
        if (IsSkippedControl(cp)) continue;
        Face* face = FaceFor(cp, lang);
        if (!face) {
            cp = kReplacementChar;
            face = FaceFor(cp, lang);
        }
        if (!face) {
            cp = '?';
            face = primary;
        }
        glyphs.push_back({cp, face});
    }

    // Runs and lines, measured; the line pitch and baseline fit every font used.
    runs.clear();
    lines.clear();
    int ascent = 0, descent = 0, lineSkip = 0;
    auto useMetrics = [&](Face* face) {
        TTF_Font* font = At(face, size);
        ascent = std::max(ascent, TTF_FontAscent(font));
        descent = std::max(descent, -TTF_FontDescent(font));
        lineSkip = std::max(lineSkip, TTF_FontLineSkip(font));
    };
    useMetrics(primary);
    lines.push_back({0, 0, 0});
    size_t i = 0;
    while (i < glyphs.size()) {
        if (!glyphs[i].face) {
            lines.push_back({runs.size(), 0, 0});
            ++i;
            continue;
        }
        Run run{glyphs[i].face, i, i, 0};
        while (run.end < glyphs.size() && glyphs[run.end].face == run.face) ++run.end;
        i = run.end;
        useMetrics(run.face);
        runText.clear();
        for (size_t k = run.begin; k < run.end; ++k) AppendUtf8(glyphs[k].cp, &runText);
        int w = 0, h = 0;
        if (TTF_SizeUTF8(At(run.face, size), runText.c_str(), &w, &h) != 0) w = 0;
        run.width = w;
        runs.push_back(run);
        lines.back().runCount++;
        lines.back().width += w;
    }
    lineSkip = std::max(lineSkip, ascent + descent);

    int width = 0;
    for (const Line& line : lines) width = std::max(width, line.width);
    int height = lineSkip * int(lines.size());
    if (glyphs.empty()) return {};
    if (width > RenderDevice::kMaxTextureSide || height > RenderDevice::kMaxTextureSide) {
        LogWarning("text: a text of " + std::to_string(width) + "x" + std::to_string(height) +
                   " pixels is cut to " + std::to_string(RenderDevice::kMaxTextureSide) + " on each side");
        width = std::min(width, RenderDevice::kMaxTextureSide);
        height = std::min(height, RenderDevice::kMaxTextureSide);
    }

    TextImage image;
    image.width = width;
    image.height = height;
    image.lineCount = int(lines.size());
    image.lineHeight = lineSkip;
    image.baseline = ascent;
    image.ink = Ink(size, width, lineSkip, ascent, align);
    if (width <= 0 || height <= 0 || !device) return image;

    const bool outlined = reachX > 0 || reachY > 0;
    if (outlined) {
        image.width += 2 * reachX;
        image.height += 2 * reachY;
        image.baseline += reachY;
        image.ink = {image.ink.x - float(reachX), image.ink.y - float(reachY),
                     image.ink.width + 2.0f * float(reachX), image.ink.height + 2.0f * float(reachY)};
        if (image.width > RenderDevice::kMaxTextureSide || image.height > RenderDevice::kMaxTextureSide)
            return {};
    }
    if (!device->DrawsPixels()) {
        image.texture = device->CreateTexture(image.width, image.height, nullptr, false);
        return image;
    }

    // An outline comes right after its text (labels ask for both): the glyphs just rendered serve.
    const bool sameGlyphs = outlined && lastGlyphs.size() == size_t(width) * size_t(height) &&
                            lastGlyphsKey.text == utf8 && lastGlyphsKey.size == size &&
                            lastGlyphsKey.lang == int(lang) && lastGlyphsKey.align == int(align);
    if (sameGlyphs) alpha = lastGlyphs;
    if (!sameGlyphs) alpha.assign(size_t(width) * size_t(height), 0);
    const SDL_Color white{255, 255, 255, 255};
    for (size_t l = 0; l < lines.size() && !sameGlyphs; ++l) {
        const Line& line = lines[l];
        int x = align == TextAlign::Left     ? 0
                : align == TextAlign::Center ? (width - line.width) / 2
                                             : width - line.width;
        const int baselineY = int(l) * lineSkip + ascent;
        for (size_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
            const Run& run = runs[r];
            runText.clear();
            for (size_t k = run.begin; k < run.end; ++k) AppendUtf8(glyphs[k].cp, &runText);
            TTF_Font* font = At(run.face, size);
            SDL_Surface* surface = TTF_RenderUTF8_Blended(font, runText.c_str(), white);
            if (surface) {
                if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
                const SDL_PixelFormat* format = surface->format;
                const int top = baselineY - TTF_FontAscent(font);
                if (format->BytesPerPixel == 4) {
                    for (int sy = 0; sy < surface->h; ++sy) {
                        const int dy = top + sy;
                        if (dy < 0 || dy >= height) continue;
                        const uint32_t* row =
                            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                              size_t(sy) * size_t(surface->pitch));
                        for (int sx = 0; sx < surface->w; ++sx) {
                            const int dx = x + sx;
                            if (dx < 0 || dx >= width) continue;
                            const uint32_t a = (row[sx] & format->Amask) >> format->Ashift;
                            uint8_t& d = alpha[size_t(dy) * size_t(width) + size_t(dx)];
                            // Runs may overlap by a pixel of overhang: combine coverage, never lose it.
                            d = uint8_t(a + (uint32_t(d) * (255 - a) + 127) / 255);
                        }
                    }
                }
                if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
                SDL_FreeSurface(surface);
            }
            x += run.width;
        }
    }
    if (outlined) {
        StampAround(alpha, width, height, reachX, reachY, opacity, &stampScratch, &stamped);
        alpha.swap(stamped);
    } else {
        lastGlyphs = alpha;
        lastGlyphsKey = {std::string(utf8), size, int(lang), int(align), 0};
    }
    rgba.resize(alpha.size());
    for (size_t k = 0; k < alpha.size(); ++k) rgba[k] = PackRGBA(255, 255, 255, alpha[k]);
    image.texture = device->CreateTexture(image.width, image.height, rgba.data(), false);
    return image;
}

FontLibrary::FontLibrary(size_t maxTexts, size_t maxPixels)
    : m_impl(std::make_unique<Impl>(maxTexts, maxPixels)) {}

FontLibrary::~FontLibrary() = default;

TextImage FontLibrary::RenderText(RenderDevice& device, std::string_view utf8, int pixelSize,
                                  LanguageHint lang, TextAlign align) {
    return m_impl->Cached(device, utf8, pixelSize, lang, align, 0, 0, 0);
}

TextImage FontLibrary::RenderOutline(RenderDevice& device, std::string_view utf8, int pixelSize,
                                     LanguageHint lang, TextAlign align, int reachX, int reachY,
                                     float opacity) {
    reachX = std::clamp(reachX, 0, kMaxOutlineReach);
    reachY = std::clamp(reachY, 0, kMaxOutlineReach);
    // In steps, so a fading label makes a new outline only every step of its fade.
    const int steps = std::isfinite(opacity) ? std::clamp(int(std::lround(opacity * kOutlineOpacitySteps)), 0,
                                                          kOutlineOpacitySteps)
                                             : 0;
    if ((reachX == 0 && reachY == 0) || steps == 0) return {};
    return m_impl->Cached(device, utf8, pixelSize, lang, align, reachX, reachY, steps);
}

TextImage FontLibrary::Impl::Cached(RenderDevice& device, std::string_view utf8, int pixelSize,
                                    LanguageHint lang, TextAlign align, int reachX, int reachY, int opacity) {
    Impl& s = *this;
    if (int(lang) < 0 || int(lang) >= kLanguageCount) {
        LogError("text: unknown language hint " + std::to_string(int(lang)) + "; using English");
        lang = LanguageHint::English;
    }
    if (pixelSize < kMinPixelSize || pixelSize > kMaxPixelSize) {
        LogError("text: pixel size " + std::to_string(pixelSize) + " is not between " +
                 std::to_string(kMinPixelSize) + " and " + std::to_string(kMaxPixelSize));
        return {};
    }
    if (utf8.empty() || !s.ttfReady) return {};
    // A font came: texts drawn while it was missing are drawn again.
    if (const int arrived = Generation(); arrived != s.texturesGeneration) {
        s.texturesGeneration = arrived;
        s.DropAll(s.deviceSerial == device.Serial() ? &device : nullptr);
    }
    s.TakeArrivals();
    // Textures of another device mean nothing here; that device may be gone, so they are just forgotten.
    if (s.deviceSerial != device.Serial()) {
        s.DropAll(nullptr);
        s.deviceSerial = device.Serial();
    }
    const int outline = (reachX * (kMaxOutlineReach + 1) + reachY) * (kOutlineOpacitySteps + 1) + opacity;
    const KeyView view{utf8, pixelSize, int(lang), int(align), outline};
    auto found = s.index.find(view);
    if (found != s.index.end()) {
        s.lru.splice(s.lru.begin(), s.lru, found->second);
        return found->second->image;
    }

    const TextImage image = s.Layout(&device, utf8, pixelSize, lang, align, reachX, reachY, opacity);
    if (!image.texture) return image;
    auto [where, inserted] =
        s.index.emplace(Key{std::string(utf8), pixelSize, int(lang), int(align), outline}, s.lru.end());
    s.lru.push_front({&where->first, image});
    where->second = s.lru.begin();
    s.cachedPixels += size_t(image.width) * size_t(image.height);
    while (s.lru.size() > 1 && (s.lru.size() > s.maxTexts || s.cachedPixels > s.maxPixels))
        s.EvictBack(device);
    return image;
}

TextImage FontLibrary::MeasureText(std::string_view utf8, int pixelSize, LanguageHint lang, TextAlign align) {
    Impl& s = *m_impl;
    if (int(lang) < 0 || int(lang) >= kLanguageCount) lang = LanguageHint::English;
    if (pixelSize < kMinPixelSize || pixelSize > kMaxPixelSize || utf8.empty() || !s.ttfReady) return {};
    s.TakeArrivals();
    return s.Layout(nullptr, utf8, pixelSize, lang, align);
}

bool FontLibrary::CanRender(std::string_view utf8, LanguageHint lang) {
    Impl& s = *m_impl;
    if (int(lang) < 0 || int(lang) >= kLanguageCount) return false;
    if (s.Chain(lang).empty()) return false;
    s.TakeArrivals();
    size_t pos = 0;
    while (pos < utf8.size()) {
        bool valid = true;
        const uint32_t cp = DecodeUtf8(utf8, &pos, &valid);
        if (!valid) return false;
        if (cp == '\n' || cp == '\r' || cp == '\t') continue;
        if (!s.FaceFor(cp, lang)) return false;
    }
    return true;
}

std::string FontLibrary::FontFamily(LanguageHint lang) {
    if (int(lang) < 0 || int(lang) >= kLanguageCount) return {};
    const std::vector<Face*>& chain = m_impl->Chain(lang);
    return chain.empty() ? std::string() : chain.front()->match.family;
}

void FontLibrary::Clear(RenderDevice& device) {
    m_impl->DropAll(m_impl->deviceSerial == device.Serial() ? &device : nullptr);
}

size_t FontLibrary::CachedTexts() const { return m_impl->lru.size(); }

int FontLibrary::Generation() {
#ifdef __EMSCRIPTEN__
    return g_fontsArrived.load();
#else
    return 0;
#endif
}

}  // namespace velk

#ifdef __EMSCRIPTEN__
// The page calls this when a font it fetched is in place.
extern "C" EMSCRIPTEN_KEEPALIVE void velk_font_arrived() { velk::g_fontsArrived.fetch_add(1); }
#endif
