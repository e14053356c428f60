// The body the mobile preview shows for a job, prepared by one of three roads.
#pragma once

#include "compose/merge_context.h"
#include "compose/send_job.h"

#include <string>

namespace brl {

// Mode 0: the body prepared as a text mail part; 1: the body of the job's recipient with its
// conditions and keywords; 2: the body prepared as an HTML part for other carriers.
std::string PrepareMobilePreviewBody(const CSendJob& job, int mode, MergeContext& ctx);

} // namespace brl
