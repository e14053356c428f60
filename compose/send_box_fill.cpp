// The send box fill and the send-job builders.
#include "compose/send_box_fill.h"

#include "addrlist/address_list_model.h"
#include "addrlist/list_files.h"
#include "addrlist/list_loader.h"
#include "compose/cond_test.h"
#include "compose/keywords.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <vector>

namespace {

// Copies address-list rows into the send box and builds the job that a mail is made from. A job
// grows in steps: GatherSendJob takes the project settings and window values, LoadRecipientIntoJob
// picks a list and row and has FillJobRecipient add the recipient, and ApplyConditionsAndMerge
// then produces the body for that recipient. The two halves share a column layout, since the rows
// FillSendBox writes are the ones FillJobRecipient reads back. The small text helpers at the end
// step over double-byte characters as pairs.
void SaveSendBox(const brl::AddressListModel& sendBox, const std::string& path)
{
    if (path.empty())
        return;
    const std::string error = brl::WriteListFile(sendBox, path);
    if (!error.empty())
        brl::ShowMessage(error, brl::MB_ICONWARNING);
}

// Project and job share the same members; one table of both directions keeps them paired.
template <typename Job, typename Project>
void ExchangeMembers(Job& j, Project& p, bool toJob)
{
    // The lambda assigns in the direction toJob selects, so a pair listed once below travels both
    // ways. A setting that should survive the round trip needs its line here; the recipient,
    // subject and body are absent because they do not come from the project.
    auto x = [toJob](auto& jobMember, auto& projectMember) {
        if (toJob)
            jobMember = projectMember;
        else
            projectMember = jobMember;
    };
    x(j.m_lMode, p.m_lMode);
    x(j.m_tMode, p.m_tMode);
    x(j.m_csv, p.m_csv);
    x(j.m_htmlMode, p.m_htmlMode);
    x(j.m_file, p.m_file);
    x(j.m_listCond, p.m_listCond);
    x(j.m_keySrc, p.m_keySrc);
    x(j.m_nsnd, p.m_nsnd);
    x(j.m_uniq, p.m_uniq);
    x(j.m_csvItem, p.m_csvItem);
    x(j.m_csvCol, p.m_csvCol);
    x(j.m_csvSep, p.m_csvSep);
    x(j.m_tIndx, p.m_tIndx);
    x(j.m_ftpDir, p.m_ftpDir);
    x(j.m_ftp, p.m_ftp);
    x(j.m_text, p.m_text);
    x(j.m_prjText, p.m_prjText);
    x(j.m_autoRet, p.m_autoRet);
    x(j.m_autoRetCnt, p.m_autoRetCnt);
    x(j.m_priority, p.m_priority);
    x(j.m_textCond, p.m_textCond);
    x(j.m_beta, p.m_beta);
    x(j.m_openReq, p.m_openReq);
    x(j.m_kaihuMail, p.m_kaihuMail);
    x(j.m_respFlag, p.m_respFlag);
    x(j.m_respStr, p.m_respStr);
    x(j.m_srvr, p.m_srvr);
    x(j.m_speed, p.m_speed);
    x(j.m_speedNo, p.m_speedNo);
    x(j.m_serverCruse, p.m_serverCruse);
    x(j.m_speedTo, p.m_speedTo);
    x(j.m_time, p.m_time);
    x(j.m_digitalSign, p.m_digitalSign);
    x(j.m_enc, p.m_enc);
    x(j.m_signName, p.m_signName);
    x(j.m_signDspName, p.m_signDspName);
    x(j.m_encName, p.m_encName);
    x(j.m_encDspName, p.m_encDspName);
    x(j.m_key, p.m_key);
    x(j.m_sign, p.m_sign);
    x(j.m_mail, p.m_mail);
    x(j.m_senderName, p.m_senderName);
    x(j.m_rply, p.m_rply);
    x(j.m_ccAdd, p.m_ccAdd);
    x(j.m_bccAdd, p.m_bccAdd);
    x(j.m_ccTop, p.m_ccTop);
    x(j.m_bccTop, p.m_bccTop);
    x(j.m_cc, p.m_cc);
    x(j.m_bcc, p.m_bcc);
}

} // namespace

namespace brl {

int FillSendBox(AddressListModel& list, AddressListModel& sendBox, const SendBoxFillRequest& request)
{
    // A list still loading is refused before the send box is touched.
    if (RefuseWhileLoading(list))
        return 0;
    const bool csv = list.IsCsvList != 0;
    // Only a full copy replaces the old rows. A copy of selected rows is appended to what the box
    // already holds, and a count gets past this block without a question.
    if (request.all && !request.countOnly && sendBox.GetItemCount() > 0) {
        if (request.ask &&
            ShowMessage("送信BOXに未送信のメールがありますが、この情報を削除してもいいですか?"_sj,
                        MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
            return sendBox.GetItemCount();
        sendBox.DeleteAllItems();
    }
    // Rebuilding the columns empties the box, so a count leaves them alone.
    if (!request.countOnly && (request.all || sendBox.GetItemCount() == 0))
        sendBox.SetupSendBoxColumns(csv ? list.CommentColumns : 2);

    // The comments start at source column 4, so a CSV list with 3 comment columns is read from
    // columns 4, 5 and 6. The cap limits the cells copied per row.
    const int comments = csv ? std::min(list.CommentColumns, kMaxCommentColumns) : 1;
    const bool contactFile = !csv && request.contactFileColumn >= 0;
    // The cells are views, not copies, so the text they point to must stay unchanged until
    // AppendRow has taken the row. The vector lives outside the loop to reuse its storage.
    std::vector<std::string_view> cells;
    int count = 0;
    const int rows = list.GetItemCount();
    if (!request.countOnly)
        sendBox.Reserve(sendBox.GetItemCount() + rows);
    for (int r = 0; r < rows; ++r) {
        // A full copy goes by the row's image and ignores the selection; the other kind goes by
        // the selection alone, so a selected row is taken even when it carries the excluded image.
        const bool take = request.all ? list.GetImage(r) != kImageExcludedRow : list.IsSelected(r);
        if (!take)
            continue;
        ++count;
        if (request.countOnly)
            continue;
        cells.clear();
        // Name and address move from source columns 2 and 3 to box columns 0 and 1, and comments
        // follow from 2. FillJobRecipient relies on this order when it reads from the send box.
        cells.push_back(list.GetItemText(r, 2));
        cells.push_back(list.GetItemText(r, 3));
        for (int c = 0; c < comments; ++c)
            cells.push_back(list.GetItemText(r, 4 + c));
        if (contactFile)
            cells.push_back(list.GetItemText(r, request.contactFileColumn));
        sendBox.AppendRow(cells);
    }
    if (request.countOnly)
        return count;
    SaveSendBox(sendBox, request.sendBoxPath);
    return sendBox.GetItemCount();
}

// An empty box is neither asked about nor saved. The file is rewritten only after OK, so Cancel
// leaves both rows and file as they were.
int ClearSendBox(AddressListModel& sendBox, const std::string& sendBoxPath)
{
    if (sendBox.GetItemCount() > 0 &&
        ShowMessage("送信保留されたアイテムを削除しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
        sendBox.DeleteAllItems();
        SaveSendBox(sendBox, sendBoxPath);
    }
    return sendBox.GetItemCount();
}

} // namespace brl

// The first exact match wins, and an empty identifier goes straight to entry 0. The result is a
// reference into the table, so the table must outlive its use.
const CServerEntry& FindServerEntry(const brl::ServerTable& servers, std::string_view identifier)
{
    if (!identifier.empty())
        for (const CServerEntry& entry : servers)
            if (!entry.m_srvIdent.empty() && entry.m_srvIdent == identifier)
                return entry;
    return servers[0];
}

void ExchangeJobAndProject(CSendJob& job, CProject& project, int direction, const brl::ServerTable* servers)
{
    if (direction == 0) {
        job.m_projectName = project.m_name;
        ExchangeMembers(job, project, true);
        // MAIL FROM is looked up rather than copied, so it has no counterpart in the other
        // direction. Without a server table it is emptied, which also removes a value left from an
        // earlier project.
        job.m_mailFrom = servers ? FindServerEntry(*servers, project.m_srvr).m_srvMail : std::string();
    } else {
        project.m_name = job.m_projectName;
        ExchangeMembers(job, project, false);
    }
}

void GatherSendJob(CSendJob& job, const brl::SendJobSources& sources)
{
    if (sources.project) {
        // The exchange takes a project it may write to, while the source is const, so it works on
        // a copy.
        CProject copy = *sources.project;
        ExchangeJobAndProject(job, copy, 0, sources.servers);
    }
    // The window's values must come after the project's: beta, textCond, priority and the body
    // path are also in the exchange table, and the later assignment makes the current controls
    // win.
    job.m_subject = sources.subject;
    job.m_subjectJisForms = sources.subjectJisForms;
    job.m_subjectJisFormsEach = sources.subjectJisFormsEach;
    job.m_attf = sources.attachments;
    job.m_body.clear();
    if (job.m_htmlMode == 1) {
        job.m_text = sources.bodyPath;
        // A failed read clears the body again so that no partly read text stays in the job.
        if (!job.m_text.empty() && !brl::ReadWholeFile(job.m_text, job.m_body))
            job.m_body.clear();
    } else {
        job.m_body = sources.editorText;
        job.m_jisForms = sources.jisForms;
        job.m_jisFormsEach = sources.jisFormsEach;
    }
    job.m_beta = sources.beta;
    job.m_textCond = sources.textCond;
    job.m_priority = sources.priority;
    job.m_keitai = sources.keitai;
    job.m_text = sources.bodyPath;
}

const brl::AddressListModel* LoadRecipientIntoJob(CSendJob& job, int row, const brl::AddressListModel& given,
                                                 const brl::AddressListModel& sendBox, bool sendRunning,
                                                 int mainTabPage, brl::RecipientListChoice& choice)
{
    // The choice outlives the call. A running send sets it, so a later call on tab page 2 still
    // reads the send box after the send has ended; a call on page 0 or 1 without a running send
    // resets it, and page 2 then uses the given list.
    const brl::AddressListModel* list = &given;
    if (sendRunning) {
        list = &sendBox;
        choice.sendBoxRemembered = true;
    } else if (mainTabPage == 0 || mainTabPage == 1) {
        choice.sendBoxRemembered = false;
    } else if (choice.sendBoxRemembered) {
        list = &sendBox;
    }
    if (row == -1) {
        row = list->FirstSelectedRow();
        if (row < 0)
            row = 0;
    }
    job.m_row = row;
    // The layout is decided by object identity, so passing the send box itself as the given list
    // also selects the send box columns.
    FillJobRecipient(*list, job, list == &sendBox);
    return list;
}

void FillJobRecipient(const brl::AddressListModel& list, CSendJob& job, bool fromSendBox)
{
    // The defaults fit an address list, with the name in column 2, the address in 3 and comments
    // from 4. A send box starts at column 0 instead: with 6 columns it has 6 - 2 = 4 comments, in
    // columns 2 to 5.
    const int row = job.m_row;
    int nameColumn = 2;
    int firstComment = 4;
    int comments = 0;
    if (fromSendBox) {
        nameColumn = 0;
        firstComment = 2;
        comments = std::clamp(list.ColumnCount() - 2, 0, CSendJob::kComments);
    } else if (list.IsCsvList) {
        comments = std::clamp(list.CommentColumns, 0, CSendJob::kComments);
    } else {
        comments = 1;
    }
    // Filled in place: the job's texts keep their buffers from one row to the next.
    job.m_toName.clear();
    AppendWithoutLineBreaks(job.m_toName, list.GetItemText(row, nameColumn));
    job.m_address.clear();
    AppendWithoutLineBreaks(job.m_address, list.GetItemText(row, nameColumn + 1));
    // The loop covers all comment slots, not just the filled ones, because the job is reused
    // between rows and would otherwise keep comments of the previous recipient.
    for (int c = 0; c < CSendJob::kComments; ++c) {
        std::string& comment = job.m_comment[static_cast<std::size_t>(c)];
        if (c < comments)
            comment.assign(list.GetItemText(row, firstComment + c));
        else
            comment.clear();
    }
    job.m_toLine = "To: ";
    // The honorific is added between the name and the opening bracket, so it appears only when
    // there is a name. A bare address is written without brackets.
    if (!job.m_toName.empty()) {
        job.m_toLine += job.m_toName;
        AppendWithoutLineBreaks(job.m_toLine, GetHonorific(job.m_respFlag, job.m_respStr, brl::kMergeTo));
        job.m_toLine += '<';
        job.m_toLine += job.m_address;
        job.m_toLine += '>';
    } else {
        job.m_toLine += job.m_address;
    }
}

std::string ApplyConditionsAndMerge(const std::string& bodyPath, const std::string* bodyText, bool isHtml, int& ok,
                                    const CSendJob& job, brl::MergeContext& ctx, int forSend)
{
    ok = 0;
    std::string text;
    // A given text wins, then the stored-mail renderer if one is set, then the raw file. An
    // unreadable file is merged as empty text.
    if (bodyText) {
        text = *bodyText;
    } else if (ctx.Settings().renderStoredMail) {
        text = ctx.Settings().renderStoredMail(bodyPath, isHtml);
    } else if (!brl::ReadWholeFile(bodyPath, text)) {
        text.clear();
    }
    // Conditions run before the merge, so keywords are replaced only in the text that the
    // conditions return.
    if (job.m_textCond) {
        CCondTest engine;
        engine.SetJob(job);
        engine.SetMainOptions(ctx.Settings().condWildcards, ctx.Settings().condCaseSensitive);
        int error = 0;
        text = engine.ApplyConditions(text, error, &ctx);
    }
    return MergeKeywords(brl::kMergeBody, isHtml ? brl::kMergeHtml : brl::kMergePlain, forSend, text, ok, job, ctx);
}

bool IsListFilePath(std::string_view path)
{
    if (path.empty() || brl::FileExists(path))
        return true;
    // A .csv path counts even when nothing exists there yet, while a folder whose name ends in
    // .csv does not.
    return CompareTextNoCase(GetExtensionFromPath(path), "csv") == 0 && !brl::IsDirectory(path);
}

std::string FormatSenderAddress(const CSendJob& job)
{
    if (job.m_senderName.empty())
        return job.m_mail;
    if (job.m_mail.empty())
        return job.m_senderName;
    return job.m_senderName + "<" + job.m_mail + ">";
}

// A TAB becomes a fixed number of blanks and is not aligned to tab stops: with tabBlanks 4, "a",
// TAB, "b" gives 6 characters. A negative setting counts as 0 and drops the TAB.
std::string ExpandBodyTabs(std::string_view text, const brl::MergeSettings& settings)
{
    if (!settings.expandTabs || text.find('\t') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 64);
    for (std::size_t i = 0; i < text.size();) {
        // Both bytes are copied together so that the scan next stands on the start of a character,
        // not on a trail byte.
        if (IsSjisDoubleByte(text, i)) {
            out.append(text.data() + i, 2);
            i += 2;
            continue;
        }
        if (text[i] == '\t')
            out.append(static_cast<std::size_t>(std::max(settings.tabBlanks, 0)), ' ');
        else
            out.push_back(text[i]);
        ++i;
    }
    return out;
}

// Walks the text by the same character steps as ExpandBodyTabs, so both see the same TABs, but it
// does not look at the tab setting.
int CountTabs(std::string_view text)
{
    int count = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (IsSjisDoubleByte(text, i)) {
            i += 2;
            continue;
        }
        if (text[i] == '\t')
            ++count;
        ++i;
    }
    return count;
}
