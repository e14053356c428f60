// Body preparation of the mobile preview.
#include "compose/mobile_preview.h"

#include "compose/merge_hooks_impl.h"
#include "compose/send_box_fill.h"
#include "mail/html_mime_builder.h"
#include "mail/text_mime_builder.h"

namespace brl {

// Turns a job's body into preview text by one of three routes: mode 1 merges the body directly,
// while 2 and every other value run a MIME part builder with merge hooks and the job's own
// condition and wrap switches.
std::string PrepareMobilePreviewBody(const CSendJob& job, int mode, MergeContext& ctx)
{
    int ok = 1;
    // Because m_body is handed over by pointer, the file named by m_text is not read on this
    // route.
    if (mode == 1)
        return ApplyConditionsAndMerge(job.m_text, &job.m_body, false, ok, job, ctx, 0);
    RecipientMergeHooks mergeHooks(job, ctx);
    MimeBuildHooks hooks;
    mergeHooks.Attach(hooks);
    hooks.quiet = true;
    MimeJobSwitches switches;
    switches.conditions = job.m_textCond != 0;
    switches.wrap = job.m_autoRet != 0;
    switches.wrapWidth = job.m_autoRetCnt;
    if (mode == 2)
        return PrepareHtmlPartBody(job.m_body, true, ok, switches, hooks, false, -1);
    return PrepareTextPartBody(job.m_body, 0, ok, switches, hooks, 0, false);
}

} // namespace brl
