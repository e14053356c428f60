// The merge and condition interfaces filled with the keyword merge and the condition engine.
#include "compose/merge_hooks_impl.h"

#include "compose/carrier_adapt.h"
#include "compose/keywords.h"
#include "compose/kinsoku.h"
#include "compose/send_box_fill.h"
#include "core/project_record.h"
#include "mail/display_pages.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

namespace brl {

std::string RecipientMergeHooks::MergeKeywords(int partCode, int mergeMode, int flag, const std::string& text,
                                               int& ok, JisFormsEach* forms)
{
    // The result goes through a local so that `ok` is only ever cleared: a failure from an earlier
    // part survives a later part that merges well.
    int merged = 1;
    // The forms left by ResolveConditions serve one body merge. Clearing the flag keeps a later
    // body merge from reusing them, while merges of other parts leave them waiting.
    const bool kept = m_formsKept && partCode == kMergeBody;
    if (partCode == kMergeBody)
        m_formsKept = false;
    // The leading `::` picks the free function; without it the name would find this member. The
    // forwarding methods below rely on the same.
    std::string out = ::MergeKeywords(partCode, mergeMode, flag, text, merged, m_job, m_ctx, forms,
                                      kept ? &m_keptForms : nullptr);
    if (!merged)
        ok = 0;
    return out;
}

std::string RecipientMergeHooks::ResolveConditions(const std::string& body, int& ok)
{
    // The engine is new for each mail, while `m_conditions` outlives the call and is handed in
    // again.
    CCondTest engine;
    engine.SetJob(m_job);
    engine.SetMainOptions(m_ctx.Settings().condWildcards, m_ctx.Settings().condCaseSensitive);
    int error = 0;
    bool noted = false;
    // Every line of the body passes by, those kept going out whole and in order.
    const JisFormsEach& own = m_job.m_jisFormsEach;
    // `seen` is the index into `own` of the next line's first such character, and dropped lines
    // advance it too. With own forms {1, 0, 1}, a dropped line holding one and a kept line holding
    // two, `m_keptForms` becomes {0, 1}.
    std::size_t seen = 0;
    m_keptForms.clear();
    std::string out = engine.ApplyConditions(body, error, &m_ctx, [&](std::string_view line, int kind, int number) {
        if (!own.empty()) {
            const std::size_t count = CountJisFormsEach(line);
            if (kind == kCondLineKept)
                for (std::size_t k = seen; k < seen + count; ++k)
                    m_keptForms.push_back(k < own.size() && own[k]);
            seen += count;
        }
        // Past this test `kind` is an error, and only the first one of a body is noted. The
        // counting above must come before this return, as it needs every line.
        if (noted || kind == kCondLineDirective || kind == kCondLineKept || kind == kCondLineDropped)
            return;
        noted = true;
        m_ctx.NoteProblem(Format("本文 %d 行目の条件文「%s」: %s"_sj, number, std::string(line).c_str(),
                                 GetConditionErrorText(kind).c_str()));
    }, &m_conditions);
    // The forms are used only if the lines held exactly as many of these characters as `own` has
    // entries; otherwise the indexes would not match and the merge gets no kept forms.
    m_formsKept = !own.empty() && seen == own.size();
    if (error)
        ok = 0;
    return out;
}

std::string RecipientMergeHooks::ExpandBodyTabs(const std::string& text)
{
    return ::ExpandBodyTabs(text, m_ctx.Settings());
}

std::string RecipientMergeHooks::TextToDisplayHtml(const std::string& text)
{
    return ::TextToDisplayHtml(text);
}

std::string RecipientMergeHooks::WrapHtmlBodyLines(const std::string& html, int wrap, int width)
{
    return ::WrapHtmlBodyLines(html, wrap, width);
}

std::string RecipientMergeHooks::AdaptHtmlForCarrierPreview(const std::string& html, int carrier)
{
    return ::AdaptHtmlForCarrierPreview(html, carrier);
}

// `hooks` receives bare pointers to this object and its context, so both must stay alive and in
// place while `hooks` is in use.
void RecipientMergeHooks::Attach(MimeBuildHooks& hooks)
{
    hooks.preview = this;
    hooks.merger = this;
    hooks.conditions = this;
    hooks.checkMask = &m_ctx.CheckMask();
    hooks.problems = &m_ctx;
}

// The sender's values are set once here, for every recipient tested later.
ListConditionEngine::ListConditionEngine(const CProject& project)
    : m_senderName(project.m_senderName), m_senderMail(project.m_mail), m_keys(project.m_key)
{
    m_engine.SetSender(m_senderName, m_senderMail, m_keys);
}

// One engine serves all calls, so recipient and options are set again before each test. SetOptions
// takes the wildcard flag first, the reverse of this method's order.
bool ListConditionEngine::ScriptYieldsText(std::string_view script, const ConditionRecipient& recipient,
                                           bool caseSensitive, bool wildcards)
{
    m_engine.SetRecipient(recipient);
    m_engine.SetOptions(wildcards ? 1 : 0, caseSensitive ? 1 : 0);
    return m_engine.TestConditionScript(script);
}

// Each call of the factory builds its own engine, so no recipient state is shared between them.
ListConditionEngineFactory MakeListConditionEngineFactory()
{
    return [](const CProject& project) -> std::unique_ptr<IListConditionEngine> {
        return std::make_unique<ListConditionEngine>(project);
    };
}

} // namespace brl
