// Prefectures, regions and city lists.
#include "webdir/regions.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/scan_steps.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "webdir/list_pages.h"
#include "webdir/page_scrape.h"
#include "webdir/web_keywords.h"

#include <cstdio>

namespace brl {

namespace {

const std::array<std::string, kPrefectures>& Names()
{
    static const std::array<std::string, kPrefectures> names = {
        "北海道"_sj, "青森県"_sj, "岩手県"_sj, "宮城県"_sj, "秋田県"_sj, "山形県"_sj, "福島県"_sj, "茨城県"_sj,
        "栃木県"_sj, "群馬県"_sj, "埼玉県"_sj, "千葉県"_sj, "東京都"_sj, "神奈川県"_sj, "新潟県"_sj, "富山県"_sj,
        "石川県"_sj, "福井県"_sj, "山梨県"_sj, "長野県"_sj, "岐阜県"_sj, "静岡県"_sj, "愛知県"_sj, "三重県"_sj,
        "滋賀県"_sj, "京都府"_sj, "大阪府"_sj, "兵庫県"_sj, "奈良県"_sj, "和歌山県"_sj, "鳥取県"_sj, "島根県"_sj,
        "岡山県"_sj, "広島県"_sj, "山口県"_sj, "徳島県"_sj, "香川県"_sj, "愛媛県"_sj, "高知県"_sj, "福岡県"_sj,
        "佐賀県"_sj, "長崎県"_sj, "熊本県"_sj, "大分県"_sj, "宮崎県"_sj, "鹿児島県"_sj, "沖縄県"_sj,
    };
    return names;
}

} // namespace

const std::string& PrefectureName(int index)
{
    static const std::string none;
    return index >= 0 && index < kPrefectures ? Names()[index] : none;
}

int FindPrefectureByPrefix(std::string_view name, const std::array<bool, kPrefectures>& chosen)
{
    if (name.empty())
        return -1;
    for (int i = 0; i < kPrefectures; ++i)
        if (chosen[i] && std::string_view(Names()[i]).starts_with(name))
            return i;
    return -1;
}

int FindPrefecture(std::string_view name)
{
    for (int i = 0; i < kPrefectures; ++i)
        if (Names()[i] == name)
            return i;
    return -1;
}

const RegionGroup& Region(int group)
{
    static const RegionGroup groups[kRegionCount] = {
        {"北海道・東北"_sj, 0, 6}, {"関東"_sj, 7, 13},  {"甲信越・北陸"_sj, 14, 19}, {"東海"_sj, 20, 23},
        {"関西"_sj, 24, 29},        {"中国"_sj, 30, 34}, {"四国"_sj, 35, 38},         {"九州・沖縄"_sj, 39, 46},
    };
    return groups[group < 0 || group >= kRegionCount ? 0 : group];
}

int RegionCheckState(int off, int on, int partly)
{
    if (off >= on + partly)
        return 0;
    if (on >= partly)
        return 1;
    return 2;
}

bool ParseCityFile(std::string_view text, CityLists& lists)
{
    for (auto& l : lists)
        l.clear();
    bool any = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > 259 || line.size() < 4 || line[2] != ' ')
            continue;
        if (line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9')
            continue;
        const int code = (line[0] - '0') * 10 + (line[1] - '0');
        if (code < 1 || code > kPrefectures)
            continue;
        lists[code - 1].emplace_back(line.substr(3));
        any = true;
    }
    return any;
}

std::string FormatCityFile(const CityLists& lists)
{
    std::string out;
    for (int i = 0; i < kPrefectures; ++i)
        for (const std::string& city : lists[i]) {
            char code[16];
            std::snprintf(code, sizeof code, "%02d ", i + 1);
            out += code + city + "\r\n";
        }
    return out;
}

bool LoadCityFile(const std::string& folder, CityLists& lists)
{
    std::string text;
    if (!ReadWholeFile(JoinPath(folder, kCityFileName), text)) {
        for (auto& l : lists)
            l.clear();
        return false;
    }
    return ParseCityFile(text, lists);
}

bool SaveCityFile(const std::string& folder, const CityLists& lists)
{
    return WriteFileAtomic(JoinPath(folder, kCityFileName), FormatCityFile(lists));
}

std::string AreaListUrl(std::string_view base, int index)
{
    char code[16];
    std::snprintf(code, sizeof code, "%02d", index + 1);
    return std::string(base) + "/pc_" + code + "/pn_" + UrlEscapeNonAscii(ConvertSjisToEuc(PrefectureName(index)))
           + "/arealist.html";
}

std::vector<std::string> ParseAreaListCities(std::string_view source)
{
    std::string page(source);
    BlankHtmlComments(page);
    std::vector<std::string> cities;
    // The next '(' and ')' are searched once and kept while the links go forward: a page whose
    // links have no counts is not read to its end for every link.
    std::size_t ahead[2] = {0, 0};
    bool known[2] = {false, false};
    auto next = [&](int k, std::size_t from) {
        if (!known[k] || (ahead[k] != std::string::npos && ahead[k] < from)) {
            ahead[k] = page.find(k == 0 ? '(' : ')', from);
            CountScanSteps((ahead[k] == std::string::npos ? page.size() : ahead[k]) - from);
            known[k] = true;
        }
        return ahead[k];
    };
    std::size_t pos = 0;
    while ((pos = FindNoCaseFrom(page, "citycode=", pos)) != std::string::npos) {
        pos += 9;
        const std::size_t nameAt = FindNoCaseFrom(page, "cityname=", pos);
        if (nameAt == std::string::npos)
            break;
        std::size_t end = nameAt + 9;
        while (end < page.size() && page[end] != '"' && page[end] != '>')
            ++end;
        const std::string escaped = page.substr(nameAt + 9, end - nameAt - 9);
        pos = end;
        // The count in the parentheses after the link is not kept.
        const std::size_t open = next(0, pos);
        if (open != std::string::npos) {
            const std::size_t close = next(1, open);
            if (close != std::string::npos && FindNoCaseFrom(page, "citycode=", pos) > close)
                pos = close + 1;
        }
        if (escaped.empty())
            continue;
        std::string name;
        if (!EucToSjisChecked(DecodePercentEscapes(escaped), name) || name.empty())
            continue;
        bool clean = true;
        for (unsigned char c : name)
            clean = clean && c >= 0x20 && c != 0x7F;
        if (clean)
            cities.push_back(std::move(name));
    }
    return cities;
}

CityDownloadResult DownloadCityLists(const std::string& base, const CategoryDownloadHooks& hooks)
{
    CityDownloadResult result;
    for (int i = 0; i < kPrefectures; ++i) {
        if (hooks.running && !hooks.running()) {
            result.end = DownloadEnd::Cancelled;
            return result;
        }
        if (hooks.progress)
            hooks.progress(i * 100 / kPrefectures);
        const std::string url = AreaListUrl(base, i);
        // The city names are read from the links' escapes, which the site writes in EUC-JP
        // whatever the page's charset: the bytes serve as they are.
        const std::string page = hooks.fetch ? hooks.fetch(url).bytes : std::string();
        if (hooks.running && !hooks.running()) {
            result.end = DownloadEnd::Cancelled;
            return result;
        }
        if (page.empty()) {
            result.end = DownloadEnd::Failed;
            result.failedUrl = url;
            return result;
        }
        result.lists[i] = ParseAreaListCities(page);
    }
    if (hooks.progress)
        hooks.progress(100);
    result.end = DownloadEnd::Complete;
    return result;
}

} // namespace brl
