// The string table in memory, the language in use, and the labels and flags that follow it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Text.h"

namespace velk {

class UILabel;
class UISprite;
enum class SystemLanguage;

enum eLanguage {
    eNone = 0,
    eLanguageKor = 1,
    eLanguageEng = 2,
    eLanguageChinese = 3,  // traditional script
    eLanguageChineseSimp = 4,
    eLanguageRussian = 5,
    eLanguageTurkish = 6,
    eLanguagePortuguese = 7,
    eLanguageVietnamese = 8,
};

class LanguageManager : public Behaviour<LanguageManager> {
  public:
    static constexpr const char* kStringTable = "table/string";
    static constexpr int kLanguageCount = 8;
    // String numbers the code asks for by number (the labels' numbers are the scene's).
    static constexpr int kStageStartOffer = 1;
    static constexpr int kLanguageName = 9;
    static constexpr int kShareText = 100;
    static constexpr int kShareScoreSubject = 101;
    static constexpr int kInviteSubject = 103;

    // The eight language columns, in the order of their language values 1 to 8.
    static constexpr const char* kLanguageColumns[kLanguageCount] = {
        "korean", "English", "ChineseTraditional", "ChineseSimplified", "Ru", "TK", "PU", "Vietnam"};

    static LanguageManager* Instance() { return _Instance; }
    static void ResetStatics();

    // String number -> language value (1 to 8) -> text.
    static std::map<int, std::map<int, std::string>> g_String;

    // Replaces g_String with the table read from `text` (the bytes of `resource`, or nothing when
    // it could not be loaded). Loading stops, with one log line, at the first row that lacks one
    // of the nine columns or whose "index" is not an integer; the rows before it stay.
    static void LoadStringTable(std::optional<std::string_view> text, std::string_view resource);
    // The shipped table, through the resources.
    static void LoadStringTable();
    // The resource read once for the run (ResetStatics starts a new one).
    static void LoadStringTableOnce();

    // The text of string `type` in the language in use; the empty text (logged once per number or
    // language) when the table has none. Two map lookups, no allocation.
    const std::string& GetString(int type) const;
    // The same in a given language (the chooser shows each language's name in that language).
    static const std::string& GetString(int type, int language);
    // The text, or null when the table has none (no log line).
    static const std::string* FindString(int type, int language);

    void UpdateLanguage();
    // What a language puts between groups of three digits.
    static const char* GroupSeparatorOf(int language);
    void ChnageLanguage(const std::string& lang);
    void SetLanguageIcon(const std::string& spriteName);

    // The value a chooser code selects: exact codes "KR", "CN", "RU", "TR", "PT", "VM"; "CN" is
    // simplified Chinese on a system set to it and traditional anywhere else; any other code English.
    static int LanguageFromCode(std::string_view code, SystemLanguage system);
    // The flag of a language value: "kr", "um", "cn", "ru", "tr", "pt", "vn"; "um" outside 1 to 8.
    static const char* FlagSprite(int language);
    // The font family a language's texts are drawn with; English outside 1 to 8.
    static LanguageHint FontLanguage(int language);
    static bool IsLanguage(int language) { return language >= 1 && language <= kLanguageCount; }

    // Scene authoring: `label` becomes entry `number` of m_LanguageLabel and shows that string from
    // now on. An entry shows one label; a second label for the same number is refused (logged):
    // give it a row of its own.
    bool AddLanguageLabel(int number, UILabel* label);

    // --- Scene fields ---
    std::vector<UILabel*> m_LanguageLabel;     // entry k shows string k; empty entries are skipped
    std::vector<UILabel*> m_LanguageSetLabel;  // entry 0 shows string 9, the name of the language
    int m_SelectLanguage = eNone;
    std::vector<UISprite*> m_MainLanguageIcon;  // each shows the flag of the language in use
    // The chooser's marks: each shows while its entry's language is the one in use (either Chinese
    // script marks the one Chinese entry).
    struct ChoiceMark {
        int language = eNone;
        Object* mark = nullptr;
    };
    std::vector<ChoiceMark> m_ChoiceMarks;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnCopied(const CopyMap& map) override;
    bool CallHandler(std::string_view handler, const std::string& arg) override;
    const char* StateName() const override { return "LanguageManager"; }
    void WriteState(StateWriter& out) const override;

  private:
    // The record's language, or English (logged) for a value that names no language.
    static int RecordLanguage();

    static inline bool s_tableRead = false;
    static inline LanguageManager* _Instance = nullptr;
    static std::set<int> s_loggedNumbers;
    static std::set<int> s_loggedLanguages;
};

}  // namespace velk
