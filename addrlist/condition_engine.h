// What the conditional extraction of address lists needs of the condition engine: run the
// script of cond.txt for one row. The engine of the body merge implements it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class CProject;

namespace brl {

// One row of an address list as the condition script sees it: <NAME>, <MAIL> and
// <COMMENTn> (comments[n-1]).
struct ConditionRecipient {
    int row = -1;
    std::string_view name;
    std::string_view address;
    std::vector<std::string_view> comments;
};

class IListConditionEngine {
public:
    virtual ~IListConditionEngine() = default;

    // True when the script yields at least one text line for the recipient. The script
    // has "#IF <field> <op> <value>" lines nested by TABs (nested lines combine by AND,
    // consecutive groups by OR), each group ending in "#SendMail" and its "#END" lines.
    virtual bool ScriptYieldsText(std::string_view script, const ConditionRecipient& recipient,
                                  bool caseSensitive, bool wildcards) = 0;
};

// Makes an engine for one run over a list of the project (one run, one thread).
using ListConditionEngineFactory = std::function<std::unique_ptr<IListConditionEngine>(const CProject& project)>;

} // namespace brl
