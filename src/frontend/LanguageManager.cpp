// The string table and the language in use. The table ships with the game but is read as outside
// data: a bad row stops the loading with one log line, and a lookup without a text gives "".
#include "frontend/LanguageManager.h"

#include "frontend/CSVReader.h"
#include "frontend/NumberText.h"
#include "frontend/UIManager.h"
#include "frontend/UITextLabel.h"
#include "persistence/SaveDataManager.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/services/AppServices.h"
#include "platform/services/Resources.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {

// Keeps every text in one static table shared by the whole program, while the manager object holds
// the language in use and the labels, flags and marks that follow it. Awake reads the table and
// takes the language from the record, and Start takes it again and runs UpdateLanguage, which
// pushes it to the screens. ChnageLanguage stores a new choice in the record and ends in the same
// UpdateLanguage. GetString and FindString hand out references and pointers into the table, so
// these hold only until it is replaced or cleared.
std::map<int, std::map<int, std::string>> LanguageManager::g_String;
std::set<int> LanguageManager::s_loggedNumbers;
std::set<int> LanguageManager::s_loggedLanguages;

namespace {

// A named object, because GetString returns a reference; returning a temporary "" there would
// leave the caller with a dangling one.
const std::string kNoText;

// For log lines only; it accepts a null label because AddLanguageLabel logs the very case in which
// it was given none.
std::string LabelName(const UILabel* label) {
    return label && label->gameObject() ? label->gameObject()->Path() : std::string("(none)");
}

}  // namespace

// Clearing s_tableRead is what lets the next LoadStringTableOnce read the resource again; without
// it the emptied table would stay empty.
void LanguageManager::ResetStatics() {
    _Instance = nullptr;
    g_String.clear();
    s_loggedNumbers.clear();
    s_loggedLanguages.clear();
    s_tableRead = false;
    UILabel::SetCurrentLanguage(LanguageHint::English);
}

void LanguageManager::LoadStringTableOnce() {
    // Only the load without arguments sets this flag. A table loaded from a given text leaves it
    // unset, so a later call here still reads the resource and replaces that table.
    if (!s_tableRead) LoadStringTable();
}

void LanguageManager::LoadStringTable(std::optional<std::string_view> text, std::string_view resource) {
    std::vector<CsvRow> rows = CSVReader::Read(text, resource);
    // Rows collect here and replace g_String in one move at the end. A stopping row leaves the
    // loop but not the function, so the rows before it are still installed, even when there are
    // none.
    std::map<int, std::map<int, std::string>> table;
    for (const CsvRow& row : rows) {
        // This check must come before the Find calls below, whose results are dereferenced without
        // a test of their own.
        if (auto missing = CSVReader::FindMissingColumn(
                row,
                {"index", kLanguageColumns[0], kLanguageColumns[1], kLanguageColumns[2], kLanguageColumns[3],
                 kLanguageColumns[4], kLanguageColumns[5], kLanguageColumns[6], kLanguageColumns[7]})) {
            CSVReader::LogStoppingRow(resource, row, "no \"" + std::string(*missing) + "\" cell");
            break;
        }
        const CsvValue* index = row.Find("index");
        std::optional<int32_t> number = index->ToInt();
        if (!number) {
            CSVReader::LogStoppingRow(resource, row,
                                      "\"index\" is \"" + index->ToString() + "\", not an integer");
            break;
        }
        std::map<int, std::string>& texts = table[*number];  // a later row replaces an earlier one
        for (int language = 1; language <= kLanguageCount; ++language) {
            // Language values start at 1 and the columns at 0: value 1 reads "korean" at position
            // 0, value 8 reads "Vietnam" at position 7.
            texts[language] = row.Find(kLanguageColumns[language - 1])->ToString();
        }
    }
    g_String = std::move(table);
    // What was missing from the old table may be missing from the new one too, and is then worth a
    // fresh log line.
    s_loggedNumbers.clear();
    s_loggedLanguages.clear();
}

void LanguageManager::LoadStringTable() {
    // Set before the read, so a failed load counts as done and LoadStringTableOnce does not try
    // the resource again.
    s_tableRead = true;
    std::optional<std::string> text = Resources::LoadText(kStringTable);
    if (!text) {
        // The resources have logged the missing table; every lookup now gives the empty text.
        g_String.clear();
        s_loggedNumbers.clear();
        s_loggedLanguages.clear();
        return;
    }
    LoadStringTable(std::string_view(*text), kStringTable);
}

const std::string* LanguageManager::FindString(int type, int language) {
    // Uses find and not [], which would add an empty row for each unknown number and make it look
    // present in later lookups.
    auto row = g_String.find(type);
    if (row == g_String.end()) return nullptr;
    auto cell = row->second.find(language);
    return cell == row->second.end() ? nullptr : &cell->second;
}

const std::string& LanguageManager::GetString(int type, int language) {
    // Checked before the table, so a bad language is reported once as such and not once for each
    // string: with language 0, strings 5 and 6 together give one line.
    if (!IsLanguage(language)) {
        if (s_loggedLanguages.insert(language).second) {
            LogError("LanguageManager: language value " + FormatInt(language) +
                     " names no language (1 to 8); its texts are empty");
        }
        return kNoText;
    }
    // A cell that exists but holds an empty text counts as found and is returned without a log
    // line.
    if (const std::string* text = FindString(type, language)) return *text;
    if (s_loggedNumbers.insert(type).second) {
        LogError("LanguageManager: string " + FormatInt(type) + " is not in " + kStringTable +
                 "; shown as an empty text");
    }
    return kNoText;
}

// m_SelectLanguage is eNone until Awake has run; a lookup before that gives the empty text and
// logs language 0.
const std::string& LanguageManager::GetString(int type) const { return GetString(type, m_SelectLanguage); }

int LanguageManager::LanguageFromCode(std::string_view code, SystemLanguage system) {
    if (code == "KR") return eLanguageKor;
    if (code == "CN")
        return system == SystemLanguage::ChineseSimplified ? eLanguageChineseSimp : eLanguageChinese;
    if (code == "RU") return eLanguageRussian;
    if (code == "TR") return eLanguageTurkish;
    if (code == "PT") return eLanguagePortuguese;
    if (code == "VM") return eLanguageVietnamese;
    return eLanguageEng;
}

// These names are not the chooser's codes in lower case: Vietnamese is chosen with "VM" but its
// flag is "vn", and English has "um".
const char* LanguageManager::FlagSprite(int language) {
    switch (language) {
        case eLanguageKor:
            return "kr";
        case eLanguageEng:
            return "um";
        case eLanguageChinese:
        case eLanguageChineseSimp:
            return "cn";
        case eLanguageRussian:
            return "ru";
        case eLanguageTurkish:
            return "tr";
        case eLanguagePortuguese:
            return "pt";
        case eLanguageVietnamese:
            return "vn";
        default:
            return "um";
    }
}

// Unlike the flags, the two Chinese scripts stay apart here, each with its own hint.
LanguageHint LanguageManager::FontLanguage(int language) {
    switch (language) {
        case eLanguageKor:
            return LanguageHint::Korean;
        case eLanguageChinese:
            return LanguageHint::ChineseTraditional;
        case eLanguageChineseSimp:
            return LanguageHint::ChineseSimplified;
        case eLanguageRussian:
            return LanguageHint::Russian;
        case eLanguageTurkish:
            return LanguageHint::Turkish;
        case eLanguagePortuguese:
            return LanguageHint::Portuguese;
        case eLanguageVietnamese:
            return LanguageHint::Vietnamese;
        default:
            return LanguageHint::English;
    }
}

int LanguageManager::RecordLanguage() {
    const int stored = Record().m_SelectLanguage;
    if (IsLanguage(stored)) return stored;
    // A damaged or foreign record would leave every label empty; such a value counts as English.
    LogWarning("LanguageManager: the record's language " + FormatInt(stored) +
               " names no language (1 to 8); English is used");
    // Only the returned value is corrected; the record itself keeps its number here.
    return eLanguageEng;
}

void LanguageManager::Awake() {
    _Instance = this;
    // Once a run: the ad network may have read it before the scene was built.
    LoadStringTableOnce();
    // Texts fetched while the rest of the scene is built already come in the player's language.
    m_SelectLanguage = IsLanguage(Record().m_SelectLanguage) ? Record().m_SelectLanguage : eLanguageEng;
    UILabel::SetCurrentLanguage(FontLanguage(m_SelectLanguage));
}

void LanguageManager::Start() {
    // Awake made the same choice silently; going through RecordLanguage here gives a bad record
    // its one warning.
    m_SelectLanguage = RecordLanguage();
    UpdateLanguage();
}

void LanguageManager::OnDestroy() {
    // If another manager has woken since, _Instance points to that one and must survive the end of
    // this one.
    if (_Instance == this) _Instance = nullptr;
}

void LanguageManager::OnCopied(const CopyMap& map) {
    // The loops take references, so each mapped pointer is written back into its list.
    for (UILabel*& l : m_LanguageLabel) l = map.MapComponent(l);
    for (UILabel*& l : m_LanguageSetLabel) l = map.MapComponent(l);
    for (UISprite*& s : m_MainLanguageIcon) s = map.MapComponent(s);
    for (ChoiceMark& m : m_ChoiceMarks) m.mark = map.Map(m.mark);
}

bool LanguageManager::AddLanguageLabel(int number, UILabel* label) {
    // The negative test also protects the cast below, where -1 would turn into a huge size.
    if (!label || number < 0) {
        LogError("LanguageManager: no label list entry " + FormatInt(number) + " for " + LabelName(label));
        return false;
    }
    // Adding number 9 to an empty list makes ten entries, 0 to 8 null. The reference to the entry
    // is taken after this, since growing may move the elements.
    if (static_cast<size_t>(number) >= m_LanguageLabel.size()) m_LanguageLabel.resize(number + 1, nullptr);
    UILabel*& entry = m_LanguageLabel[number];
    // Adding the same label again under its number is accepted and just refreshes its text.
    if (entry && entry != label) {
        LogError("LanguageManager: string " + FormatInt(number) + " is already shown by " + LabelName(entry) +
                 "; " + LabelName(label) + " needs a string number of its own");
        return false;
    }
    entry = label;
    // Filled at once, so a label added after Start need not wait for the next UpdateLanguage.
    label->text = GetString(number);
    return true;
}

// Gives a string and not a single char, because the no-break space takes more than one byte in
// UTF-8.
const char* LanguageManager::GroupSeparatorOf(int language) {
    switch (language) {
        case eLanguagePortuguese:
        case eLanguageTurkish:
        case eLanguageVietnamese:
            return ".";
        case eLanguageRussian:
            return "\u00a0";  // a no-break space: "1 000", never broken across lines
        default:
            return ",";
    }
}

void LanguageManager::UpdateLanguage() {
    UILabel::SetCurrentLanguage(FontLanguage(m_SelectLanguage));
    // Must come before RefreshNumbers, or the numbers would be written again with the old
    // separator.
    SetGroupSeparator(GroupSeparatorOf(m_SelectLanguage));
    // Numbers already on the screens take the new grouping too.
    if (UIManager* ui = UIManager::Instance()) ui->RefreshNumbers();
    for (size_t k = 0; k < m_LanguageLabel.size(); ++k) {
        if (UILabel* label = m_LanguageLabel[k]) label->text = GetString(static_cast<int>(k));
    }
    if (!m_LanguageSetLabel.empty() && m_LanguageSetLabel[0])
        m_LanguageSetLabel[0]->text = GetString(kLanguageName);
    SetLanguageIcon(FlagSprite(m_SelectLanguage));
    auto chinese = [](int l) { return l == eLanguageChinese || l == eLanguageChineseSimp; };
    for (const ChoiceMark& m : m_ChoiceMarks) {
        // With value 4 in use, a mark made for value 3 shows as well; for the other languages the
        // values must be equal.
        const bool current = m.language == m_SelectLanguage || (chinese(m.language) && chinese(m_SelectLanguage));
        if (m.mark) m.mark->SetActive(current);
    }
    // The screens' labels that share a string keep their number on a UITextLabel: those on hidden
    // screens turn now too, so no label anywhere holds the old language.
    if (Scene* scene = gameObject() ? gameObject()->scene() : nullptr) {
        scene->Walk([](Object* o, int) {
            if (auto* t = o->GetComponent<UITextLabel>()) t->Refresh();
        });
    }
}

void LanguageManager::ChnageLanguage(const std::string& lang) {
    AppServices* services = AppServices::Current();
    // Without services the system counts as Other, so "CN" then selects traditional Chinese.
    const SystemLanguage system = services ? services->GetSystemLanguage() : SystemLanguage::Other;
    // An unknown code is not ignored: it selects English, and the lines below save that choice.
    m_SelectLanguage = LanguageFromCode(lang, system);
    Record().m_SelectLanguage = m_SelectLanguage;
    SaveRecord();
    UpdateLanguage();
}

void LanguageManager::SetLanguageIcon(const std::string& spriteName) {
    for (UISprite* icon : m_MainLanguageIcon) {
        if (icon) icon->spriteName = spriteName;
    }
}

bool LanguageManager::CallHandler(std::string_view handler, const std::string& arg) {
    if (handler == "ChnageLanguage") {
        ChnageLanguage(arg);
        return true;
    }
    // Only refreshes what is shown from the current selection; the argument is ignored and nothing
    // is saved.
    if (handler == "UpdateLanguage") {
        UpdateLanguage();
        return true;
    }
    return false;
}

void LanguageManager::WriteState(StateWriter& out) const {
    out.Field("m_SelectLanguage", m_SelectLanguage);
    StateWriter table = out.Object("g_String");
    // The maps are ordered by key, so the same table is written in the same order each time.
    for (const auto& [number, texts] : g_String) {
        StateWriter row = table.Object(FormatInt(number));
        for (const auto& [language, text] : texts) row.Field(FormatInt(language), text);
    }
}

}  // namespace velk
