// The share texts and their way to the platform.
#include "frontend/ShareTexts.h"

#include "frontend/LanguageManager.h"
#include "frontend/NumberText.h"
#include "platform/core/Log.h"
#include "platform/services/AppServices.h"
#include "platform/services/Settings.h"

namespace velk {
namespace {

// Numbers of the chooser's words in the string table.
constexpr int kCopyLabel = 104;
constexpr int kMailLabel = 105;
constexpr int kLinkLabel = 106;
constexpr int kCloseLabel = 11;

// The English texts of the string table, for runs without one (tests of parts of the game).
constexpr std::string_view kEnglishText =
    "Aim, bounce and break the numbered blocks! Can you beat my score? Play Velk for free.";
constexpr std::string_view kEnglishScoreSubject = "I scored {0} points in Velk!";
constexpr std::string_view kEnglishInviteSubject = "Play Velk with me!";

// A line feed between two blanks: the share sheet's subject line ends, the link stands alone.
constexpr std::string_view kLinkSeparator = " \n ";

// The text of `number` in `language`; the English text (and one log line from the table) when the
// table lacks it.
std::string StringOf(int number, int language, std::string_view english) {
    if (const std::string* text = LanguageManager::FindString(number, language)) return *text;
    if (LanguageManager::Instance() || !LanguageManager::g_String.empty()) {
        LanguageManager::GetString(number, language);  // logs the missing text once
    }
    return std::string(english);
}

int LanguageInUse() {
    LanguageManager* strings = LanguageManager::Instance();
    return strings ? strings->m_SelectLanguage : static_cast<int>(eLanguageEng);
}

std::string Setting(std::string_view key) { return Settings::Has(key) ? Settings::Get(key) : std::string(); }

void Share(const ShareMessage& message) {
    AppServices* services = AppServices::Current();
    if (!services) {
        LogWarning("share: no app services; nothing shared");
        return;
    }
    ShareRequest request;
    request.subject = message.subject;
    request.text = message.text;
    services->Share().Share(std::move(request), ShareChooserLabels());
}

}  // namespace

ShareStrings ShareStringsOf(int language) {
    return {StringOf(LanguageManager::kShareText, language, kEnglishText),
            StringOf(LanguageManager::kShareScoreSubject, language, kEnglishScoreSubject),
            StringOf(LanguageManager::kInviteSubject, language, kEnglishInviteSubject)};
}

ShareStrings ShareStringsInUse() { return ShareStringsOf(LanguageInUse()); }

ShareLabels ShareChooserLabels() {
    int language = LanguageInUse();
    ShareLabels labels;
    labels.copy = StringOf(kCopyLabel, language, labels.copy);
    labels.mail = StringOf(kMailLabel, language, labels.mail);
    labels.link = StringOf(kLinkLabel, language, labels.link);
    labels.close = StringOf(kCloseLabel, language, labels.close);
    return labels;
}

std::string FillPlaceholder(std::string_view format, std::string_view value, std::string_view what) {
    constexpr std::string_view kPlaceholder = "{0}";
    bool found = false;
    bool wrong = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, kPlaceholder.size(), kPlaceholder) == 0) {
            found = true;
            i += kPlaceholder.size() - 1;
        } else if (format[i] == '{' || format[i] == '}') {
            wrong = true;
        }
    }
    if (!found || wrong) {
        LogWarning(std::string(what) + " \"" + std::string(format) + "\" " +
                   (found ? "has a brace that is not {0}" : "has no {0}") + "; shown as written");
        return std::string(format);
    }
    std::string out;
    size_t from = 0;
    for (size_t at = format.find(kPlaceholder); at != std::string_view::npos; at = format.find(kPlaceholder, from)) {
        out.append(format.substr(from, at - from));
        out.append(value);
        from = at + kPlaceholder.size();
    }
    out.append(format.substr(from));
    return out;
}

ShareMessage ScoreShareMessage(const ShareStrings& strings, int score, std::string_view scoreLink) {
    std::string subject = FillPlaceholder(strings.scoreSubjectFormat, FormatInt(score), "string 101");
    subject.append(kLinkSeparator);
    subject.append(scoreLink);
    return {std::move(subject), strings.text};
}

ShareMessage InviteShareMessage(const ShareStrings& strings, std::string_view inviteLink) {
    std::string subject = strings.inviteSubject;
    subject.append(kLinkSeparator);
    subject.append(inviteLink);
    return {std::move(subject), strings.text};
}

std::string GameStoreLink(std::string_view packageId) { return "market://details?id=" + std::string(packageId); }

void ShareScore(int score) { Share(ScoreShareMessage(ShareStringsInUse(), score, Setting("share.scoreLink"))); }

void ShareInvite() { Share(InviteShareMessage(ShareStringsInUse(), Setting("share.inviteLink"))); }

void OpenGameStorePage() {
    AppServices* services = AppServices::Current();
    if (!services) {
        LogWarning("rating: no app services; the store page is not opened");
        return;
    }
    services->OpenLink(GameStoreLink(services->PackageId()));
}

}  // namespace velk
