// The domain check of a send list.
#include "addrlist/domain_check.h"

#include "addrlist/address_check.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace brl {

namespace {

// The text after the first at sign; the whole address without one. The address is not
// checked yet: a second byte 40 (ァ, the full-width blank) is no at sign.
std::string DomainOf(const std::string& address)
{
    const std::size_t at = FindSjisByte(address, '@');
    return at == std::string::npos ? address : address.substr(at + 1);
}

} // namespace

DomainCheckOutcome RunDomainCheck(const DomainCheckRun& run, IDomainCheckReport& report)
{
    DomainCheckOutcome out;
    // Domains looked up in this run that gave no mail exchanger, or whose query timed out: a
    // server that timed out for a domain would only time out again for its next row. A
    // syntax fault belongs to one address, and so does a lookup that never got to ask.
    std::unordered_map<std::string, int> failedDomains;
    const auto deadline = run.now() + std::chrono::milliseconds(run.timeLimitMs);
    std::unordered_set<std::string> passedDomains;
    const auto stopped = [&] { return run.stop && run.stop->load(); };

    for (std::size_t k = 0; k < run.rows.size() && !stopped(); ++k) {
        const DomainCheckRow& row = run.rows[k];
        const int index = static_cast<int>(k);
        const std::string domain = DomainOf(row.address);
        const bool shift = run.shiftHeld && run.shiftHeld->load();
        if (!shift && run.cache && run.cache->Contains(domain))
            continue;
        if (row.address.empty())
            continue;
        if (const int kind = CheckAddressSyntax(row.address); kind != kAddressValid) {
            report.AddErrorRow(row.address, GetAddressErrorText(kind), index, row.file);
            ++out.errors;
            continue;
        }
        if (auto it = failedDomains.find(domain); it != failedDomains.end()) {
            report.AddErrorRow(row.address, GetDomainCheckErrorText(it->second), index, row.file);
            ++out.errors;
            continue;
        }
        if (passedDomains.count(domain))
            continue;
        if (out.timedOut || run.now() >= deadline) {
            out.timedOut = true;
            report.AddErrorRow(row.address, "時間切れのため検査していません"_sj, index, row.file);
            ++out.errors;
            continue;
        }

        report.ShowLookup(index, row.address);
        int result = run.lookup(row.address);
        ++out.lookups;
        // A lookup that did not run to its end never heard from the server: it is asked once
        // more, and if that too does not end, this row alone is left unchecked. The second try
        // is a lookup like the first: none starts past the time limit or after a stop.
        if (result == kMxLookupNotDone && !stopped()) {
            if (run.now() >= deadline) {
                out.timedOut = true;
                report.AddErrorRow(row.address, "時間切れのため検査していません"_sj, index, row.file);
                ++out.errors;
                continue;
            }
            result = run.lookup(row.address);
            ++out.lookups;
        }
        if (result == kMxWorkFileInvalid || result == kMxInitFailed) {
            report.ShowMessage(result == kMxWorkFileInvalid ? "作業ファイルが無効です"_sj : "初期化に失敗しました。"_sj);
            out.aborted = true;
            return out;
        }
        if (result == 0) {
            passedDomains.insert(domain);
            if (run.cache)
                run.cache->Add(domain);
            continue;
        }
        if (result == kMxNoDomainName || result == kMxNotFound || result == kMxLookupFailed)
            failedDomains.emplace(domain, result);
        report.AddErrorRow(row.address, GetDomainCheckErrorText(result), index, row.file);
        ++out.errors;
    }

    if (stopped()) {
        out.stopped = true;
        report.ShowMessage("ドメイン名の検査をキャンセルしました"_sj);
        report.SetStatusText({});
    } else if (out.timedOut) {
        report.SetStatusText(Format("%d 件存在します。クリックで名簿アイテムを選択します"_sj, out.errors));
        report.ShowMessage(Format("ドメイン名の検査が制限時間(%d秒)を過ぎたため、残りのアドレスは検査していません(%d件のエラーを検出しました)"_sj,
                                  run.timeLimitMs / 1000, out.errors));
    } else if (out.errors == 0) {
        const std::string text = Format("ドメイン名はすべて有効です(%d件検査しました)"_sj, static_cast<int>(run.rows.size()));
        report.SetStatusText(text);
        report.ShowMessage(text);
    } else {
        report.SetStatusText(Format("%d 件存在します。クリックで名簿アイテムを選択します"_sj, out.errors));
        report.ShowMessage(Format("ドメイン名の検査が終了しました(%d件のエラーを検出しました)"_sj, out.errors));
    }
    return out;
}

} // namespace brl
