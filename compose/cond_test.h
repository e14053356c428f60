// The condition engine: "#IF field operator constant", "#ELSE" and "#END" lines that keep or
// drop the lines between them for one recipient, in bodies and in the extraction script of
// cond.txt. This is the windowless engine; the analyser window builds on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/merge_context.h"
#include "compose/send_job.h"

namespace brl {

struct ConditionRecipient;

// Error codes of condition lines.
inline constexpr int kCondNestTooDeep = 0x8001;     // an eleventh "#IF"
inline constexpr int kCondUnpaired = 0x8002;        // "#ELSE" or "#END" without its "#IF"
inline constexpr int kCondSyntax = 0x8003;
inline constexpr int kCondOther = 0x8004;           // the line ends before field, operator or constant
inline constexpr int kCondNotClosed = 0x8005;       // more "#IF" than "#END"
inline constexpr int kCondUnknownKeyword = 0x8006;  // the field is no condition keyword
inline constexpr int kCondBadOperator = 0x8007;
inline constexpr int kCondNoBlank = 0x8008;         // "#IF" not followed by a blank
inline constexpr int kCondBadConstant = 0x8009;

// Kinds of processed lines (an error code stands for a faulty directive).
inline constexpr int kCondLineDirective = 0;
inline constexpr int kCondLineKept = 1;
inline constexpr int kCondLineDropped = 2;

// Receives every processed line of a body: its text, kind and 1-based number. The analyser
// window lists them; the last call of a body left open has the line "###Not Close###".
using ConditionLineSink = std::function<void(std::string_view line, int kind, int lineNumber)>;

} // namespace brl

// The field values of one evaluation, viewed in place (the job or the list row outlives it).
struct CCondTestWork {
    std::string_view name;      // <NAME>
    std::string_view mail;      // <MAIL>
    std::string_view myName;    // <MYNAME>
    std::string_view myMail;    // <MYMAIL>
    std::array<std::string_view, CSendJob::kKeys> key;   // <KEY1>-<KEY5>
    const std::string* jobComments = nullptr;            // 100 comments of a send job
    const std::string_view* rowComments = nullptr;       // or the comments of a list row
    int commentCount = 0;

    // <COMMENTn>; empty outside 1 to the columns present.
    std::string_view Comment(int n) const;
};

// One "#IF" condition as read from its line: what it compares, how, and with what; `error`
// is the line's error code when it cannot be read.
struct CCondParsed {
    int error = 0;
    int field = 0;              // 0-8: <NAME> to <KEY5> in the order of the engine's table; 9: <COMMENTn>
    int comment = 0;            // n of <COMMENTn>
    int op = 0;
    bool quoted = false;        // a quoted text (== and != only), else an integer
    bool constantEmpty = false;
    std::string constant;       // the quoted text, decoded in HTML bodies
    long long number = 0;       // the integer
};

// A body's lines read once for all the recipients of a send: each line without its CRs, its
// directive, and each "#IF" condition parsed, so that a recipient costs only the comparisons.
class CCondProgram {
public:
    // True when made from `text` with the HTML flag `html`.
    bool IsFor(std::string_view text, int html) const { return m_made && m_html == html && m_source == text; }

private:
    friend class CCondTest;
    struct Line {
        std::size_t start = 0;   // in m_text
        std::size_t size = 0;
        int directive = 0;
        int condition = -1;      // in m_conditions
    };
    bool m_made = false;
    int m_html = 0;
    std::string m_source;
    std::string m_text;
    std::vector<Line> m_lines;
    std::vector<CCondParsed> m_conditions;
};

class CCondTest {
public:
    static constexpr int kMaxLevels = 10;

    CCondTest() = default;

    // The job whose recipient is evaluated; it must outlive the calls. Sets the HTML flag
    // from the body kind (1 and 2 accept the HTML forms).
    void SetJob(const CSendJob& job);
    // A row of an address list for the extraction script (HTML flag off).
    void SetRecipient(const brl::ConditionRecipient& recipient);
    // The sender fields of a script run (<MYNAME>, <MYMAIL>, <KEY1>-<KEY5>); the texts must
    // outlive the calls.
    void SetSender(std::string_view name, std::string_view mail,
                   const std::array<std::string, CSendJob::kKeys>& keys);
    // The options of body conditions (the main window's "wildcard" and "case" options).
    void SetMainOptions(int wildcards, int caseSensitive);
    // The engine's own options, used by TestConditionScript (from the flags of cond.txt).
    void SetOptions(int wildcards, int caseSensitive);

    // The lines of `text` kept for the recipient, each ending in CR LF. `error` receives the
    // OR of the line errors (kCondNotClosed when levels are left open), 0 when there were
    // none; a non-zero result sets check bit 0x400 in `ctx`. `sink` sees every line.
    // `program`, when given, keeps the lines as read between calls: a later call with the same
    // text and HTML flag does not read them again.
    std::string ApplyConditions(std::string_view text, int& error, brl::MergeContext* ctx = nullptr,
                                const brl::ConditionLineSink& sink = {}, CCondProgram* program = nullptr);
    // ApplyConditions over the job's body (a stored mail body rendered through `ctx`); the
    // error flags, 0 for an empty body.
    int AnalyzeBody(brl::MergeContext& ctx, const brl::ConditionLineSink& sink = {});
    // True at the first text line of the script kept for the recipient set by SetRecipient
    // (or SetJob); false at its end. Empty lines are skipped.
    bool TestConditionScript(std::string_view script);

    // One line: returns its error code (0 when none) and sets `kind`.
    int ProcessConditionLine(std::string_view line, int& kind, bool useMainOptions);
    // Depth 0, keep flag 1, counters and levels 0.
    void ResetConditionState();

    int IfCount() const { return m_ifCount; }
    int ElseCount() const { return m_elseCount; }
    int EndCount() const { return m_endCount; }
    int ErrorCount() const { return m_errorCount; }
    int Depth() const { return m_depth; }
    bool Keeping() const { return m_keep != 0; }
    int HtmlFlag() const { return m_html; }

    // The HTML pre-pass: puts each heading that holds a directive on a line of its own.
    // Empty when nothing had to change.
    std::string SplitHtmlHeadingDirectives(std::string_view text, bool useMainOptions);

private:
    struct Level {
        int active = 0;
        int state = 0;    // 1 inside the #IF part, 2 inside the #ELSE part
        int result = 0;
    };

    int GetDirectiveKind(std::string_view line, std::size_t& after) const;
    // Reads the condition of an "#IF" line whose directive ends at `pos`.
    void ParseCondition(std::string_view line, std::size_t pos, CCondParsed& out);
    int EvaluateCondition(const CCondParsed& condition, bool useMainOptions) const;
    // The state change of one line whose directive is known; `condition` is that of an "#IF".
    int RunConditionLine(int directive, const CCondParsed* condition, int& kind, bool useMainOptions);
    void Compile(std::string_view text, CCondProgram& program);
    bool CompareConditionText(std::string_view v, std::string_view k, bool useMainOptions) const;
    std::size_t MeasureBlank(std::string_view line, std::size_t pos) const;
    std::size_t MeasureConditionBlank(std::string_view line, std::size_t pos) const;
    void RecomputeKeep();
    template <typename Body>
    void WalkLines(std::string_view text, Body&& body) const;

    const CSendJob* m_job = nullptr;
    CCondTestWork m_work;
    int m_html = 0;
    int m_wildcards = 0;
    int m_caseSensitive = 0;
    int m_mainWildcards = 0;
    int m_mainCaseSensitive = 0;

    std::array<Level, kMaxLevels> m_levels{};
    std::array<std::uint8_t, kMaxLevels> m_results{};
    int m_depth = 0;
    int m_keep = 1;
    int m_lineError = 0;
    int m_ifCount = 0;
    int m_elseCount = 0;
    int m_endCount = 0;
    int m_errorCount = 0;
    std::string m_lineBuffer;
    CCondParsed m_parsed;
};

// The text of an error code; "未定義なエラーコード" for any other value.
std::string GetConditionErrorText(int code);

namespace brl {

// "=" followed by 1-9 or A-F (either case) starts a hexadecimal pair that becomes one byte;
// any other "=" stays.
void DecodeQuotedPrintableInPlace(std::string& text);
// "=?ISO-2022-JP?B?" encoded words and ISO-2022-JP escape runs outside double quotes as
// Shift-JIS.
std::string DecodeConstantText(std::string_view text);

} // namespace brl
