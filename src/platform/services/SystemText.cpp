// One row per text, one column per language the platform knows.
#include "platform/services/SystemText.h"

#include <array>
#include <string_view>

namespace velk {
namespace {

// Korean, English, Chinese Traditional, Chinese Simplified, Russian, Turkish, Portuguese, Vietnamese.
using Row = std::array<std::string, 8>;

const Row kTexts[] = {
    {"리더보드", "Leaderboard", "排行榜", "排行榜", "Таблица лидеров", "Liderlik tablosu", "Classificação",
     "Bảng xếp hạng"},
    {"플레이어별 최고 점수", "Each player's best score", "每位玩家的最高分", "每位玩家的最高分",
     "Лучший счёт каждого игрока", "Her oyuncunun en iyi skoru", "A melhor pontuação de cada jogador",
     "Điểm cao nhất của mỗi người chơi"},
    {"불러오는 중\u2026", "Loading\u2026", "載入中\u2026", "加载中\u2026", "Загрузка\u2026", "Yükleniyor\u2026",
     "Carregando\u2026", "Đang tải\u2026"},
    {"아직 점수가 없습니다.\n게임을 끝내면 순위에 오릅니다.", "No scores yet.\nFinish a game to get on the board.",
     "尚無分數。\n完成一局即可登上排行榜。", "暂无分数。\n完成一局即可登上排行榜。",
     "Пока нет результатов.\nЗавершите игру, чтобы попасть в таблицу.",
     "Henüz skor yok.\nTabloya girmek için bir oyunu bitirin.",
     "Ainda não há pontuações.\nTermine uma partida para entrar na lista.",
     "Chưa có điểm nào.\nHãy chơi hết một ván để lên bảng."},
    {"나", "you", "你", "你", "вы", "sen", "você", "bạn"},
    {"{0}초 후 보상", "Reward in {0}", "{0} 秒後獲得獎勵", "{0} 秒后获得奖励", "Награда через {0}",
     "Ödül {0} sn sonra", "Recompensa em {0}", "Nhận thưởng sau {0}"},
    {"보상 획득", "Reward earned", "已獲得獎勵", "已获得奖励", "Награда получена", "Ödül kazanıldı",
     "Recompensa recebida", "Đã nhận thưởng"},
    {"설치", "Install", "安裝", "安装", "Установить", "Yükle", "Instalar", "Cài đặt"},
    {"광고 · 같은 제작사의 게임", "Sponsored \u00b7 from the same makers", "贊助 · 來自同一開發者",
     "赞助 · 来自同一开发者", "Реклама \u00b7 от тех же авторов", "Sponsorlu \u00b7 aynı yapımcılardan",
     "Patrocinado \u00b7 dos mesmos criadores", "Được tài trợ \u00b7 cùng nhà phát triển"},
    {"광고", "Ad", "廣告", "广告", "Реклама", "Reklam", "Anúncio", "QC"},
    {"닫기", "Close", "關閉", "关闭", "Закрыть", "Kapat", "Fechar", "Đóng"},
};

size_t Column(SystemLanguage language) {
    switch (language) {
        case SystemLanguage::Korean: return 0;
        case SystemLanguage::ChineseTraditional: return 2;
        case SystemLanguage::ChineseSimplified:
        case SystemLanguage::Chinese: return 3;
        case SystemLanguage::Russian: return 4;
        case SystemLanguage::Turkish: return 5;
        case SystemLanguage::Portuguese: return 6;
        case SystemLanguage::Vietnamese: return 7;
        default: return 1;
    }
}

std::string Replace(std::string text, std::string_view key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

}  // namespace

SystemLanguage CurrentSystemLanguage() {
    const AppServices* services = AppServices::Current();
    return services ? services->GetSystemLanguage() : SystemLanguage::English;
}

LanguageHint SystemLanguageHint(SystemLanguage language) {
    switch (language) {
        case SystemLanguage::Korean: return LanguageHint::Korean;
        case SystemLanguage::ChineseTraditional: return LanguageHint::ChineseTraditional;
        case SystemLanguage::ChineseSimplified:
        case SystemLanguage::Chinese: return LanguageHint::ChineseSimplified;
        case SystemLanguage::Russian: return LanguageHint::Russian;
        case SystemLanguage::Turkish: return LanguageHint::Turkish;
        case SystemLanguage::Portuguese: return LanguageHint::Portuguese;
        case SystemLanguage::Vietnamese: return LanguageHint::Vietnamese;
        default: return LanguageHint::English;
    }
}

const std::string& SystemText(SystemTextId id, SystemLanguage language) {
    return kTexts[static_cast<size_t>(id)][Column(language)];
}

std::string LeaderboardCountText(int first, int last, int total, SystemLanguage language) {
    const std::string a = std::to_string(first), b = std::to_string(last), n = std::to_string(total);
    const std::string range = a + "\u2013" + b;
    switch (Column(language)) {
        case 0: return n + "명 중 " + range;
        case 2:
        case 3: return "第 " + range + " 名，共 " + n + " 名玩家";
        case 4: {
            // "из" takes the genitive: 1, 21, 31 ... игрока; every other count игроков.
            const bool one = total % 10 == 1 && total % 100 != 11;
            return range + " из " + n + (one ? " игрока" : " игроков");
        }
        case 5: return n + " oyuncudan " + range;
        case 6: return range + " de " + n + (total == 1 ? " jogador" : " jogadores");
        case 7: return range + " trong " + n + " người chơi";
        default: return range + " of " + n + (total == 1 ? " player" : " players");
    }
}

std::string FillSystemText(SystemTextId id, const std::string& value) {
    return Replace(SystemText(id), "{0}", value);
}

}  // namespace velk
