// The real keyword merge and condition engine behind the interfaces the MIME builders and the
// address-list loader call through.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "addrlist/condition_engine.h"
#include "compose/cond_test.h"
#include "compose/merge_context.h"
#include "compose/send_job.h"
#include "mail/merge_hooks.h"

namespace brl {

// The merge, the conditions and the preview steps for the current recipient of `job`, writing
// into the run's context. Both must outlive the object; the send loop refills the job row by row.
class RecipientMergeHooks : public IKeywordMerger, public IConditionEngine, public IBodyPreviewSteps {
public:
    RecipientMergeHooks(const CSendJob& job, MergeContext& ctx) : m_job(job), m_ctx(ctx) {}

    std::string MergeKeywords(int partCode, int mergeMode, int flag, const std::string& text, int& ok,
                              JisFormsEach* forms) override;
    // Clears `ok` (and sets check bit 0x400) when a condition line is faulty.
    std::string ResolveConditions(const std::string& body, int& ok) override;

    std::string ExpandBodyTabs(const std::string& text) override;
    std::string TextToDisplayHtml(const std::string& text) override;
    std::string WrapHtmlBodyLines(const std::string& html, int wrap, int width) override;
    std::string AdaptHtmlForCarrierPreview(const std::string& html, int carrier) override;

    // Points the merger, the condition engine, the preview steps and the check mask of `hooks`
    // at this run.
    void Attach(MimeBuildHooks& hooks);

private:
    const CSendJob& m_job;
    MergeContext& m_ctx;
    CCondProgram m_conditions;   // the body's lines as read for the last mail
    // The forms of the body's own 〜 − ‖ — ¢ £ ¬ on the lines its conditions kept, for the
    // body's merge that follows them.
    JisFormsEach m_keptForms;
    bool m_formsKept = false;
};

// The condition script of cond.txt run by the condition engine, for one list load.
class ListConditionEngine : public IListConditionEngine {
public:
    explicit ListConditionEngine(const CProject& project);

    bool ScriptYieldsText(std::string_view script, const ConditionRecipient& recipient, bool caseSensitive,
                          bool wildcards) override;

private:
    CCondTest m_engine;
    std::string m_senderName;
    std::string m_senderMail;
    std::array<std::string, CSendJob::kKeys> m_keys;
};

// The factory the address-list loader takes (ListLoadServices::makeConditionEngine).
ListConditionEngineFactory MakeListConditionEngineFactory();

} // namespace brl
