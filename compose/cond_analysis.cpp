// The condition analysis of a body and the check over every recipient.
#include "compose/cond_analysis.h"

#include "addrlist/address_list_model.h"
#include "compose/keywords.h"
#include "compose/send_box_fill.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

namespace brl {

namespace {

// Works by exclusion: a kind that is not one of the three line kinds is taken as an error code, so
// a new error code in the engine is counted here without a change, while a new harmless kind has
// to be added.
bool IsErrorKind(int kind)
{
    return kind != kCondLineDirective && kind != kCondLineKept && kind != kCondLineDropped;
}

std::string ShownLine(std::string_view line)
{
    // The engine has already judged the line when this copy is made, so widening the TABs cannot
    // alter a condition. The merge reads the copy, so the merged text and the result carry the
    // four blanks too.
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        if (c == '\t')
            out += "    ";
        else
            out += c;
    }
    return out;
}

} // namespace

const char* CondRowMark(int kind)
{
    switch (kind) {
    case kCondLineDirective: return "C";
    case kCondLineKept: return " ";
    case kCondLineDropped: return "X";
    default: return "N";
    }
}

std::string CondRowExplanation(int kind)
{
    switch (kind) {
    case kCondLineDirective: return "正常な条件文です。"_sj;
    case kCondLineKept: return "有効な本文です。"_sj;
    case kCondLineDropped: return "条件文によって削除される本文です。"_sj;
    default: return Format("エラーのある条件文です。\n\n%s"_sj, GetConditionErrorText(kind).c_str());
    }
}

std::string CondSummaryText(int directives)
{
    if (directives <= 0)
        return "条件文は見つかりませんでした。"_sj;
    return Format("%d 個の条件文が存在します。"_sj, directives);
}

std::string ConditionBodyOf(const CSendJob& job, MergeContext& ctx)
{
    // Mode 1 takes its text from the mail stored under m_text. The renderer in the settings is
    // preferred, and the file is read as it stands only when no renderer is set.
    if (job.m_htmlMode != 1)
        return job.m_body;
    if (job.m_text.empty())
        return {};
    if (ctx.Settings().renderStoredMail)
        return ctx.Settings().renderStoredMail(job.m_text, false);
    std::string body;
    ReadWholeFile(job.m_text, body);
    return body;
}

CondAnalysis AnalyzeConditions(const CSendJob& job, std::string_view body, MergeContext& ctx, int wildcards,
                               int caseSensitive)
{
    CondAnalysis analysis;
    if (body.empty())
        return analysis;
    CCondTest engine;
    engine.SetJob(job);
    engine.SetMainOptions(wildcards, caseSensitive);
    const int mode = job.m_htmlMode == 2 ? kMergeHtml : kMergePlain;
    // The sink runs once per line while ApplyConditions walks the body. An unclosed #IF adds one
    // more call after the last line, so the rows can outnumber the lines by one. The text
    // ApplyConditions returns is not used, because the result here is built from merged lines.
    engine.ApplyConditions(body, analysis.error, &ctx, [&](std::string_view line, int kind, int lineNumber) {
        CondAnalysisRow row;
        row.line = ShownLine(line);
        int ok = 1;
        row.merged = MergeKeywords(kMergeBody, mode, 0, row.line, ok, job, ctx);
        row.kind = kind;
        row.lineNumber = lineNumber;
        if (kind == kCondLineKept) {
            analysis.result += row.merged;
            analysis.result += "\r\n";
        }
        if (IsErrorKind(kind))
            ++analysis.errorLines;
        analysis.rows.push_back(std::move(row));
    });
    // The counters are read after the run. ApplyConditions clears them when it starts and leaves
    // them standing when it ends.
    analysis.directives = engine.IfCount() + engine.ElseCount() + engine.EndCount();
    return analysis;
}

std::vector<CondCheckRecipient> SnapshotRecipients(const AddressListModel& list, bool fromSendBox,
                                                   const CSendJob& job)
{
    std::vector<CondCheckRecipient> rows;
    const int count = list.GetItemCount();
    rows.reserve(static_cast<std::size_t>(count));
    CSendJob scratch = job;
    for (int r = 0; r < count; ++r) {
        // The fill gets no row argument, so the row number has to be in the job before the call.
        scratch.m_row = r;
        FillJobRecipient(list, scratch, fromSendBox);
        CondCheckRecipient row;
        row.name = std::move(scratch.m_toName);
        row.address = std::move(scratch.m_address);
        // Only the empty tail is cut. Comments "a", "", "c" followed by empty ones give last = 3,
        // and the empty second one stays so that the third keeps its number.
        int last = CSendJob::kComments;
        while (last > 0 && scratch.m_comment[static_cast<std::size_t>(last - 1)].empty())
            --last;
        row.comments.assign(scratch.m_comment.begin(), scratch.m_comment.begin() + last);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Adds to whatever `counts` already holds, so the caller clears it for a fresh check. After a stop
// the counts of the recipients already done remain.
bool RunWholeConditionCheck(const CSendJob& base, std::string_view body, const std::vector<CondCheckRecipient>& rows,
                            int wildcards, int caseSensitive, std::vector<CondLineCounts>& counts,
                            const std::atomic<bool>& stop, const std::function<void(int row)>& afterRow)
{
    CSendJob job = base;
    CCondTest engine;
    engine.SetMainOptions(wildcards, caseSensitive);
    const auto sink = [&counts](std::string_view, int kind, int lineNumber) {
        if (kind == kCondLineDirective || lineNumber <= 0)
            return;
        if (counts.size() < static_cast<std::size_t>(lineNumber))
            counts.resize(static_cast<std::size_t>(lineNumber));
        CondLineCounts& c = counts[static_cast<std::size_t>(lineNumber - 1)];
        if (kind == kCondLineKept)
            ++c.ok;
        else
            ++c.ng;
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (stop.load())
            return false;
        const CondCheckRecipient& row = rows[r];
        job.m_row = static_cast<int>(r);
        job.m_toName = row.name;
        job.m_address = row.address;
        // One job is reused for all recipients, so comments this recipient lacks must be emptied,
        // or those of the one before would decide the conditions.
        for (std::size_t c = 0; c < job.m_comment.size(); ++c) {
            if (c < row.comments.size())
                job.m_comment[c] = row.comments[c];
            else
                job.m_comment[c].clear();
        }
        engine.SetJob(job);
        int error = 0;
        engine.ApplyConditions(body, error, nullptr, sink);
        if (afterRow)
            afterRow(static_cast<int>(r));
    }
    return true;
}

} // namespace brl
