// The send loop of a broadcast.
#include "send/send_loop.h"

#include "addrlist/address_check.h"
#include "compose/keywords.h"
#include "compose/merge_hooks_impl.h"
#include "compose/send_box_fill.h"
#include "core/base64.h"
#include "mail/mail_message.h"
#include "mail/message_id.h"
#include "mail/pop3.h"
#include "mail/server_slot.h"
#include "mail/smtp.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "send/comm_log.h"
#include "send/reservation_flag.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxConsecutiveFailures = 3;
constexpr int kPauseStepMs = 20;

// Sleeps `ms`, ending early on a stop request; false when a stop was requested.
bool PauseUnlessStopped(int ms, const std::atomic<int>& state)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (state.load() != brl::kSendStateStop) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - now, std::chrono::milliseconds(kPauseStepMs)));
    }
    return false;
}

// What the SMTP client reports per address while it sends one message. The rows are
// written to the log only when the whole mail was taken or refused, so that no recipient is
// logged as delivered before the server accepted the end of the data.
class MessageResults : public brl::IRecipientResultSink {
public:
    struct Row {
        int status;
        std::string name;
        std::string address;
        std::string error;
    };

    void WriteSendLogRecipientRow(int status, std::string_view name, std::string_view address,
                                  std::string_view error, int) override
    {
        rows.push_back({status, std::string(name), std::string(address), std::string(error)});
    }

    std::vector<Row> rows;
};

// A recipient of the message being sent, with the name the log shows.
struct NamedAddress {
    std::string name;
    std::string address;
};

// The rows the SMTP client gives for a failed step rather than for an address.
bool IsStepRow(const std::string& name)
{
    return name == "MAIL FROM:" || name == "DATA\r\n" || name == "End Of Data(crlf.crlf)";
}

void AddListNames(const std::string& list, std::vector<NamedAddress>& out)
{
    if (list.empty())
        return;
    for (const std::string& entry : brl::SplitAddressList(list)) {
        if (entry.empty())
            break;
        NamedAddress named;
        brl::SplitAddressEntry(entry, named.address, named.name);
        out.push_back(std::move(named));
    }
}

std::string NameOf(const std::vector<NamedAddress>& known, const MessageResults::Row& row)
{
    for (const NamedAddress& k : known)
        if (k.address == row.address)
            return k.name;
    return brl::DecodeHeaderForNames(row.name);
}

// What became of one message sent through the SMTP client.
enum class Outcome { Delivered, Failed, InDoubt };

// The log rows of one message sent through the SMTP client.
void LogMessageResult(CSendLog& log, const MessageResults& results, Outcome outcome,
                      const std::vector<NamedAddress>& batch, const std::vector<NamedAddress>& known,
                      const std::string& error, int encryptionError)
{
    if (outcome == Outcome::Delivered) {
        for (const MessageResults::Row& row : results.rows)
            if (!IsStepRow(row.name))
                log.WriteSendLogTestRow(1, NameOf(known, row), row.address, {}, encryptionError);
        return;
    }
    if (outcome == Outcome::InDoubt) {
        // Every address the server accepted may have the mail.
        for (const MessageResults::Row& row : results.rows)
            if (!IsStepRow(row.name))
                log.WriteSendLogUnknownRow(NameOf(known, row), row.address, error);
        return;
    }
    std::vector<bool> reported(batch.size(), false);
    for (const MessageResults::Row& row : results.rows) {
        if (IsStepRow(row.name))
            continue;
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (!reported[i] && batch[i].address == row.address) {
                reported[i] = true;
                break;
            }
        log.WriteSendLogTestRow(0, NameOf(known, row), row.address, row.error.empty() ? error : row.error,
                                encryptionError);
    }
    for (std::size_t i = 0; i < batch.size(); ++i)
        if (!reported[i])
            log.WriteSendLogTestRow(0, batch[i].name, batch[i].address, error, encryptionError);
}

// A refused recipient on a session that still works is that address's failure, not the server's.
bool IsRecipientRefusal(const CSMTP& smtp)
{
    const CSmtpSendResult& r = smtp.GetLastSendResult();
    return r.stage == CSmtpSendResult::kRecipient && r.replyCode >= 400 && smtp.IsConnected();
}

int ChooseServer(const CSendJob& job, const brl::ServerTable* servers)
{
    if (!servers)
        return 0;
    if (job.m_serverCruse) {
        for (int i = 0; i < brl::kServerCount; ++i)
            if ((*servers)[i].m_serverChange == 1)
                return i;
        return 0;
    }
    if (job.m_srvr.empty())
        return 0;
    const int slot = FindServerSlot(*servers, job.m_srvr, 2);
    return slot < 0 || slot >= brl::kServerCount ? 0 : slot;
}

std::string ResultText(const char* head, int success, int failure)
{
    return brl::Format("%s\n%s: %d%s\n%s: %d%s", head, "成功件数"_sj, success, "件"_sj, "失敗件数"_sj, failure,
                       "件"_sj);
}

// The rows left out because their address is none, for the result box.
struct BadAddresses {
    static constexpr int kNamed = 5;
    int count = 0;
    std::string named;

    void Add(const std::string& address, const std::string& reason)
    {
        if (count++ < kNamed)
            named += "\n" + address + " (" + reason + ")";
    }
    std::string Text() const
    {
        std::string text = brl::Format("%s: %d%s", "アドレスの形式が正しくないため送信しなかった宛先"_sj, count, "件"_sj);
        text += named;
        if (count > kNamed)
            text += brl::Format("\n%s %d%s", "ほか"_sj, count - kNamed, "件"_sj);
        return text;
    }
};

// The rows whose mail went out whole without an answer, for the result box. The window asks
// about the rows of a journalled send as soon as the result box is closed; a test send keeps
// no journal and asks nothing.
std::string RowsInDoubtText(const std::vector<brl::InFlightRecipient>& rows, bool asked)
{
    std::string text =
        brl::Format("%s: %d%s\n%s\n", "送信結果が不明な宛先"_sj, static_cast<int>(rows.size()), "件"_sj,
                    "メールを最後まで送信しましたが、サーバーの応答がないため、届いたかどうかを確認できません。"_sj) +
        brl::FormatRowsInDoubt(rows);
    if (asked)
        text += "このメッセージを閉じると、これらの宛先に再送信するかどうかを確認します。"_sj;
    else if (text.ends_with('\n'))
        text.pop_back();
    return text;
}

// The Message-IDs of one send: derived from a token of the send and the first recipient of
// each mail, except that a row kept after an earlier send ended in doubt gets again the one
// its mail had then (send.mid), as long as the mail is the same one.
class SendMessageIds {
public:
    SendMessageIds(const CSendJob& job, const std::string& sendBoxPath, bool carry)
        : m_token(brl::NewMessageIdToken()), m_domain(brl::MessageIdDomain(job.m_mailFrom)), m_carry(carry)
    {
        std::string parts;
        for (const std::string* part : {&job.m_mailFrom, &job.m_subject, &job.m_body, &job.m_attf, &job.m_text})
            parts += *part + '\0';
        m_print = brl::MailPrint(parts + std::to_string(job.m_htmlMode));
        if (m_carry)
            m_carried = brl::ReadCarriedMessageIds(sendBoxPath);
    }

    void Describe(brl::SendBoxJournal& journal) const { journal.SetMessageIdSource(m_token, m_domain, m_print); }

    // The Message-ID of the next mail, whose first recipient is `address`.
    std::string Next(std::string_view address)
    {
        const std::string key = brl::MessageIdRecipientKey(address);
        int& repeat = m_repeats[key];
        m_current = -1;
        if (repeat++ == 0) {
            for (std::size_t i = 0; i < m_carried.size(); ++i) {
                if (m_carried[i].print == m_print && m_carried[i].address == key) {
                    m_current = static_cast<int>(i);
                    return m_carried[i].id;
                }
            }
        }
        return brl::DerivedMessageId(m_token, key, repeat - 1, m_domain);
    }

    // The server took the mail of the last Next: a carried Message-ID has served. Refused or
    // left in doubt again, the row may still get its mail a second time: it stays carried.
    void Delivered()
    {
        if (m_current >= 0)
            m_carried[static_cast<std::size_t>(m_current)].id.clear();
        m_current = -1;
    }

    // At the end: send.mid keeps the entries whose rows are still in the send box. Returns
    // the message of a failed write, else an empty text.
    std::string Save(const std::string& sendBoxPath, const brl::AddressListModel& sendBox)
    {
        if (!m_carry || m_carried.empty())
            return {};
        std::vector<brl::CarriedMessageId> keep;
        for (brl::CarriedMessageId& e : m_carried) {
            if (e.id.empty())
                continue;
            for (int r = 0; r < sendBox.GetItemCount(); ++r) {
                if (brl::MessageIdRecipientKey(sendBox.GetItemText(r, 1)) == e.address) {
                    keep.push_back(std::move(e));
                    break;
                }
            }
        }
        return brl::WriteCarriedMessageIds(sendBoxPath, keep) ? std::string()
                                                              : brl::CarriedMessageIdsSaveError(sendBoxPath, errno);
    }

private:
    std::string m_token;
    std::string m_domain;
    std::string m_print;
    bool m_carry = false;
    std::vector<brl::CarriedMessageId> m_carried;
    std::map<std::string, int> m_repeats;
    int m_current = -1;
};

} // namespace

std::string RunSendLoop(CSendJob job, const std::string& sendBoxPath, brl::AddressListModel& sendBox,
                        std::atomic<int>& state, const brl::SendLoopEnv& env, std::string* logPath)
{
    auto report = [&](int code, int done, int nextRow) {
        if (env.progress)
            env.progress(code, done, nextRow);
    };
    auto onList = [&](const std::function<void()>& change) {
        if (env.callOnListThread)
            env.callOnListThread(change);
        else
            change();
    };
    auto stopRequested = [&state] { return state.load() == brl::kSendStateStop; };
    // The row of the mail under way shows selected; no row once its mail is done.
    auto showRow = [&](int row, bool selected, int count) {
        if (env.showRow)
            env.showRow(selected ? row : -1);
        else
            onList([&] {
                for (int k = 0; k < count; ++k)
                    sendBox.SetSelected(row + k, selected);
            });
    };

    CSMTP smtp({}, 25);
    CPOP3 pop3({}, 110);
    MessageResults results;
    smtp.SetTrace(&brl::SendCommLogTrace());
    pop3.SetTrace(&brl::SendCommLogTrace());
    smtp.SetResultSink(&results);
    smtp.SetTimeout(env.timeoutSeconds);
    pop3.SetTimeout(env.timeoutSeconds);
    smtp.SetStopRequest(stopRequested);
    pop3.SetStopRequest(stopRequested);
    int success = 0;
    int failure = 0;
    std::vector<brl::InFlightRecipient> inDoubt;   // mails sent whole without an answer

    brl::MergeContext merge(env.merge);
    brl::RecipientMailContext mailCtx;
    mailCtx.merge = &merge;
    mailCtx.encryptionFailurePolicy = env.encryptionFailurePolicy;
    mailCtx.encryptor = env.encryptor;
    mailCtx.storedMailHeader = env.storedMailHeader;
    brl::RecipientMergeHooks mergeHooks(job, merge);
    mergeHooks.Attach(mailCtx.hooks);
    mailCtx.hooks.signer = env.signer;

    const bool pending = IsReservationPending();
    brl::SendLogSettings logSettings = env.log;
    logSettings.timedSend = pending;
    CSendLog log(logSettings);
    CSendLogRow logRow;
    logRow.job = &job;
    if (!log.WriteSendLog(brl::kLogHead, logRow) && !pending &&
        brl::ShowMessage("ログファイルの作成に失敗しました。\nこのまま送信しますか?"_sj,
                         brl::MB_OKCANCEL | brl::MB_ICONINFORMATION) != brl::IDOK)
        return {};
    auto finishLogPath = [&] {
        if (logPath)
            *logPath = log.Path();
    };

    CServerEntry noServer;
    CServerEntry& server = env.servers ? (*env.servers)[ChooseServer(job, env.servers)] : noServer;
    // Nobody answers a prompt while a timed send runs.
    const bool noPrompt = pending;
    if (job.m_tMode != 2) {
        const std::string error = ConnectSendServer(brl::kSessionOpen, noPrompt, server, smtp, &pop3, env.session);
        if (!error.empty()) {
            logRow.remark = error;
            log.WriteSendLog(brl::kLogErrorEnd, logRow);
            finishLogPath();
            return pending ? log.Path() : error;
        }
    }

    log.WriteSendLog(brl::kLogSettings, logRow);

    // Deliveries are journalled so that a crash never leads to a second mail; a test send
    // leaves the send box as it is.
    std::unique_ptr<brl::SendBoxJournal> journal;
    std::string boxError;
    int mailFirst = 0;   // the send box rows of the mail being sent
    int mailLast = 0;
    SendMessageIds messageIds(job, sendBoxPath, job.m_tMode == 0 && sendBox.GetItemCount() > 0);
    if (job.m_tMode == 0 && sendBox.GetItemCount() > 0) {
        journal = std::make_unique<brl::SendBoxJournal>(sendBoxPath, env.callOnListThread);
        journal->SetLogPath(log.Path());
        messageIds.Describe(*journal);
        journal->SetNameSuffix(GetHonorific(job.m_respFlag, job.m_respStr, brl::kMergeTo));
        std::vector<brl::InFlightRecipient> inDoubt;
        journal->Begin(sendBox, boxError, &inDoubt);
        for (const brl::InFlightRecipient& r : inDoubt)
            log.WriteSendLogTestRow(0, r.name, r.address, brl::InFlightLogRemark(), 0);
        // The rows of a mail are on record as going out before its final "." does.
        smtp.SetBeforeEndOfData([&] { return journal->Starting(mailFirst, mailLast); });
    }
    // What cannot be recorded must not be sent: a failed write of the journal, send.txt or
    // the log ends the send after the mail under way, as an error stop naming the file.
    auto recordError = [&]() -> std::string {
        if (journal && journal->Failed())
            return journal->ErrorText();
        return log.ErrorText();
    };
    auto stopOnRecordFailure = [&] {
        const std::string error = recordError();
        if (error.empty())
            return false;
        logRow.remark = error;
        log.WriteSendLog(brl::kLogErrorEnd, logRow);
        state.store(brl::kSendStateError);
        return true;
    };
    report(brl::kProgressStart, 0, 0);
    const int total = sendBox.GetItemCount();

    int p = 0;           // row of the next mail in the list as it stands
    int processed = 0;
    int consecutiveFailures = 0;
    BadAddresses badAddresses;
    while (processed < total) {
        if (stopRequested())
            break;
        CMailMessage message;
        message.NotifyPerAddress = 1;
        message.UsePreparedHeader = 1;
        message.UseMime = 1;

        showRow(p, true, 1);
        if (job.m_time > 0) {
            if (journal)
                journal->Sync(true);
            if (!PauseUnlessStopped(job.m_time, state))
                break;
        }
        if (stopRequested())
            break;

        job.m_row = p;
        FillJobRecipient(sendBox, job, true);
        // What is not an address never goes onto the wire (a name read as the address, raw
        // CP932 bytes): the row fails with its reason and the send goes on.
        if (const int syntax = CheckAddressSyntax(job.m_address); syntax != brl::kAddressValid) {
            const std::string reason = GetAddressErrorText(syntax);
            log.WriteSendLogTestRow(0, job.m_toName, job.m_address, reason, 0);
            badAddresses.Add(job.m_address, reason);
            ++failure;
            showRow(p, false, 1);
            ++p;
            ++processed;
            report(brl::kProgressCounts, processed, p);
            report(static_cast<int>(static_cast<long long>(processed) * 100 / total), 0, 0);
            continue;
        }
        // The first mail is the first one built: rows left out before it carry no CC.
        const bool first = processed == badAddresses.count;
        if (job.m_speed) {
            if (!(job.m_ccAdd && first))
                job.m_cc.clear();
            if (!(job.m_bccAdd && first))
                job.m_bcc.clear();
        } else {
            if (!job.m_ccAdd || (job.m_ccTop && !first))
                job.m_cc.clear();
            if (!job.m_bccAdd || (job.m_bccTop && !first))
                job.m_bcc.clear();
        }

        const int built = BuildRecipientMail(message, job, sendBox, mailCtx);
        // What made the merge or the building ask is named with the row it was for; the
        // rows handled so far count from the first row the send began with.
        if (!mailCtx.problems.empty())
            log.WriteSendLogNoteRow(job.m_toName, job.m_address,
                                    brl::Format("送信BOX %d 行目のメール作成時の誤り: %s"_sj, processed + 1,
                                                mailCtx.problems.c_str()));
        if (built == brl::kMailStopSend) {
            logRow.remark = "本文にエラー検出しました"_sj;
            log.WriteSendLog(brl::kLogErrorEnd, logRow);
            state.store(brl::kSendStateError);
            break;
        }
        const bool skipped = built == brl::kMailSkip;

        std::vector<NamedAddress> batch;
        AddMessageRecipient(message, job, 0);
        batch.push_back({job.m_toName, job.m_address});
        if (job.m_speed) {
            const int size = std::max(1, job.m_speedNo);
            for (int k = 1; k < size && p + k < sendBox.GetItemCount(); ++k) {
                job.m_row = p + k;
                FillJobRecipient(sendBox, job, true);
                // A row that is no address ends the batch; it is left out on its own turn.
                if (CheckAddressSyntax(job.m_address) != brl::kAddressValid)
                    break;
                AddMessageRecipient(message, job, k);
                batch.push_back({job.m_toName, job.m_address});
            }
        }
        const int count = static_cast<int>(batch.size());
        const int encryptionError = message.NotifyContext;
        message.MessageId = messageIds.Next(batch.front().address);

        bool delivered = false;
        bool unanswered = false;
        if (skipped) {
            for (const NamedAddress& row : batch)
                log.WriteSendLogTestRow(0, row.name, row.address, {}, encryptionError);
        } else if (job.m_tMode != 0) {
            for (const NamedAddress& row : batch)
                log.WriteSendLogTestRow(1, row.name, row.address, {}, encryptionError);
            delivered = true;
        } else {
            std::vector<NamedAddress> known = batch;
            AddListNames(job.m_cc, known);
            AddListNames(job.m_bcc, known);
            results.rows.clear();
            mailFirst = p;
            mailLast = p + count - 1;
            delivered = smtp.SendMailMessage(message);
            unanswered = !delivered && smtp.GetLastSendResult().inDoubt;
            if (delivered)
                messageIds.Delivered();
            LogMessageResult(log, results,
                             delivered    ? Outcome::Delivered
                             : unanswered ? Outcome::InDoubt
                                          : Outcome::Failed,
                             batch, known, smtp.GetLastError(), encryptionError);
        }

        if (delivered) {
            if (journal) {
                // The next "F" carries these to the disk; a machine stop that loses them only
                // puts the rows in doubt.
                for (int k = 0; k < count; ++k)
                    journal->Delivered(p + k);
            }
            success += count;
            consecutiveFailures = 0;
        } else if (unanswered) {
            // The server may hold the mail: the rows stay, never to be sent again unasked.
            for (int k = 0; k < count; ++k) {
                if (journal)
                    journal->InDoubt(p + k);
                inDoubt.push_back({p + k, std::string(sendBox.GetItemText(p + k, 0)),
                                   std::string(sendBox.GetItemText(p + k, 1))});
            }
        } else {
            // A refusal of the data is an answer: those rows surely did not get the mail; nor
            // did they when the send ended before the end of their text (their record as
            // going out is made while the server answers "DATA").
            const CSmtpSendResult& sent = smtp.GetLastSendResult();
            if (journal && (sent.stage == CSmtpSendResult::kData || sent.stage == CSmtpSendResult::kEndOfData))
                for (int k = 0; k < count; ++k)
                    journal->Refused(p + k);
            failure += count;
        }
        showRow(p, false, count);
        p += count;
        processed += count;
        // Delivered rows leave the list only at the next rewrite: the next mail's row is p.
        report(brl::kProgressCounts, processed, p);

        if (stopOnRecordFailure())
            break;

        const bool smtpFailed = job.m_tMode == 0 && !skipped && !delivered;
        if (smtpFailed && processed < total) {
            if (stopRequested())
                break;
            if (!(IsRecipientRefusal(smtp) && smtp.Reset())) {
                if (++consecutiveFailures >= kMaxConsecutiveFailures) {
                    logRow.remark = smtp.GetLastError();
                    log.WriteSendLog(brl::kLogErrorEnd, logRow);
                    state.store(brl::kSendStateError);
                    break;
                }
                ConnectSendServer(brl::kSessionClose, noPrompt, server, smtp, &pop3, env.session);
                if (!PauseUnlessStopped(env.reconnectPauseMs, state))
                    break;
                const std::string error =
                    ConnectSendServer(brl::kSessionOpen, noPrompt, server, smtp, &pop3, env.session);
                if (!error.empty()) {
                    logRow.remark = smtp.GetLastError();
                    log.WriteSendLog(brl::kLogErrorEnd, logRow);
                    state.store(brl::kSendStateError);
                    break;
                }
            }
        }
        report(static_cast<int>(static_cast<long long>(processed) * 100 / total), 0, 0);
        if (journal)
            p -= journal->MaybeCompact(sendBox);
        if (stopOnRecordFailure())
            break;
    }

    report(brl::kProgressEnd, 100, 0);
    if (job.m_tMode != 2)
        ConnectSendServer(brl::kSessionClose, noPrompt, server, smtp, &pop3, env.session);

    int endState = state.load();
    if (endState == brl::kSendStateStop)
        logRow.cancelled = 1;
    if (endState != brl::kSendStateError)
        log.WriteSendLog(brl::kLogEnd, logRow);

    std::string fileError = recordError();
    // The mails went as they were: only their Message-IDs for a later second send were lost.
    std::string idError;
    if (journal) {
        // send.txt left behind stale is named too: the next send begins from it.
        boxError = journal->Finish(sendBox);
        idError = messageIds.Save(sendBoxPath, sendBox);
        if (!boxError.empty() && boxError != fileError)
            fileError += (fileError.empty() ? "" : "\n\n") + boxError;
    } else if (job.m_tMode == 0 && sendBox.GetItemCount() == 0) {
        brl::RemoveFile(sendBoxPath);
        brl::RemoveFile(brl::SendBoxJournalPath(sendBoxPath));
    }
    // A send whose results are not all on the disk never reads as completed.
    if (!fileError.empty() && endState != brl::kSendStateStop) {
        endState = brl::kSendStateError;
        state.store(brl::kSendStateError);
    }

    std::string result;
    if (endState == brl::kSendStateError)
        result = ResultText("エラー検出のため送信をキャンセルしました。"_sj, success, failure);
    else if (endState == brl::kSendStateStop)
        result = ResultText("送信をキャンセルしました。"_sj, success, failure);
    else
        result = ResultText("送信が完了しました。"_sj, success, failure);
    if (!inDoubt.empty())
        result += "\n\n" + RowsInDoubtText(inDoubt, journal != nullptr);
    if (badAddresses.count)
        result += "\n\n" + badAddresses.Text();
    if (!fileError.empty())
        result += "\n\n" + fileError;
    if (!idError.empty())
        result += "\n\n" + idError;
    finishLogPath();
    return result;
}
