// A text label: text, colour and alpha, font size in UI units, alignment within its box.
#pragma once

#include <optional>
#include <string>

#include "platform/render/Text.h"
#include "platform/ui/UIWidget.h"

namespace velk {

class UILabel : public UIWidget {
public:
    std::string text;
    int fontSize = 32;
    TextAlign alignment = TextAlign::Center;
    bool bold = false;                     // drawn heavier than the face's regular weight
    bool shrinkToFit = false;              // a text that does not fit the box is drawn smaller until it does
    std::optional<LanguageHint> language;  // none: the UI's current language
    bool wrap = false;                     // break lines where the language allows, to fit the box width
    bool evenLines = true;                 // wrapped lines made even, rather than each filled in turn
    // Drawn this much larger than fontSize: a template's look, while callers keep setting fontSize.
    float textScale = 1;
    // A dark ring around the glyphs, this fraction of the em wide (0: none), so a text reads on any
    // background; its alpha follows the label's.
    float outline = 0;
    Color outlineColor{0, 0, 0, 0.85f};
    // The largest size, in output pixels, it may be drawn at (0: no limit): a row of buttons sets it
    // so that their captions share one size.
    int maxPixelSize = 0;

    std::unique_ptr<Component> Clone() const override { return std::make_unique<UILabel>(*this); }
    void DrawWidget(RenderDevice& device, const Camera& camera, float alpha, float pressScale) override;

    // The fonts every label draws with, and the language of the UI (the string table's).
    static void SetFonts(FontLibrary* fonts) { s_fonts = fonts; }
    static FontLibrary* fonts() { return s_fonts; }
    static void SetCurrentLanguage(LanguageHint lang) { s_language = lang; }
    static LanguageHint currentLanguage() { return s_language; }

    // Where the text's ink lies on the screen (output pixels, origin top-left), as the label draws it
    // in its current box; empty when there is no text or nothing to measure it with.
    Rect textRect();
    // The size, in output pixels, its text is drawn at in its current box (after any shrinking); 0
    // when it draws nothing.
    float FittedPixelSize();

private:
    // The text fitted to its box: broken into lines and made smaller as the settings ask. Remade only
    // when what it depends on changes.
    struct FitKey {
        int pixelSize = 0, boxWidth = 0, boxHeight = 0;
        LanguageHint lang = LanguageHint::English;
        TextAlign alignment = TextAlign::Center;
        bool wrap = false, shrink = false, even = false;
        bool operator==(const FitKey&) const = default;
    };
    bool Fit(int pixelSize, const Rect& box, LanguageHint lang);
    const std::string& Shown() const { return wrap ? m_fitLines : text; }
    int BasePixelSize(float pixelsPerUnit) const;

    std::string m_fitSource;
    int m_fitGeneration = 0;  // the fonts' generation it was fitted under
    FitKey m_fitKey;
    bool m_fitted = false;
    std::string m_fitLines;  // the wrapped text
    int m_fitPx = 0;         // the size it is drawn at
    float m_fitScale = 1;    // and the scale its image is drawn at, when even the smallest size is too big
    TextImage m_fitImage;    // measured, without a texture
    void DrawOutline(RenderDevice& device, const SpriteDraw& text, int px, LanguageHint lang,
                     float boldOffset, float width, float a) const;

    static inline FontLibrary* s_fonts = nullptr;
    static inline LanguageHint s_language = LanguageHint::English;
};

}  // namespace velk
