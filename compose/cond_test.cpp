// The condition engine: directive recognition, the "#IF" condition parser and comparison,
// the nesting state, and the walks over a body and over an extraction script.
#include "compose/cond_test.h"

#include "addrlist/condition_engine.h"
#include "compose/keywords.h"
#include "core/base64.h"
#include "core/charset.h"
#include "core/scan_steps.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <cstring>

namespace {

enum Directive { kText = 0, kIf = 1, kElse = 2, kEnd = 3 };
enum Operator { kEq, kNe, kLt, kGt, kLe, kGe };

struct OperatorForm {
    std::string_view text;
    Operator op;
};

// The blank demanded after an operator tells "<" from "<=": on "<= 5" the form "<" is refused
// because '=' follows it.
constexpr OperatorForm kPlainOperators[] = {
    {"==", kEq}, {"!=", kNe}, {"<=", kLe}, {">=", kGe}, {"<", kLt}, {">", kGt},
};

// Quoted-printable writes '=' as "=3D" and HTML writes the angle brackets as entities, so each
// operator can appear in several spellings. They are tried only after the plain forms have failed.
constexpr OperatorForm kHtmlOperators[] = {
    {"=3D=3D", kEq}, {"!=3D", kNe}, {"==", kEq},    {"!=", kNe},    {"&gt;=3D", kGe},
    {"&lt;=3D", kLe}, {"&gt;=", kGe}, {"&lt;=", kLe}, {"&gt;", kGt}, {"&lt;", kLt},
};

constexpr std::string_view kNotClosedLine = "###Not Close###";

// The field number of <COMMENTn> in CCondParsed.
constexpr int kCommentField = 9;

// TAB, CR, LF and 0x1A count as blanks (the line is read as if they were).
bool IsRawBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1A';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Leading optional '-' and digits; 0 when there are none.
long long LeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    long long value = 0;
    // Digits stop being added once the value has reached 10^15, which keeps it below 10^16 and
    // clear of overflow. Longer numbers that agree in their first 16 digits therefore compare as
    // equal. "12ab" gives 12, and " 12" gives 0 because a leading blank is not skipped.
    for (; i < text.size() && IsDigit(text[i]); ++i)
        if (value < 1000000000000000LL)
            value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

bool IsHexLetter(char c)
{
    return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

std::string_view CCondTestWork::Comment(int n) const
{
    // `n` counts from 1 and a number out of range reads as empty text. The job's comments win when
    // both pointers are set, which is why SetRecipient clears that pointer.
    if (n < 1 || n > commentCount)
        return {};
    if (jobComments)
        return jobComments[n - 1];
    if (rowComments)
        return rowComments[n - 1];
    return {};
}

void CCondTest::SetJob(const CSendJob& job)
{
    // Keeps pointers to the job and to its comment array, so the job must outlive the use of this
    // engine. The whole work area is replaced, which also drops a sender or keys set earlier
    // through SetSender.
    m_job = &job;
    m_work = {};
    m_work.name = job.m_toName;
    m_work.mail = job.m_address;
    m_work.myName = job.m_senderName;
    m_work.myMail = job.m_mail;
    for (int k = 0; k < CSendJob::kKeys; ++k)
        m_work.key[static_cast<std::size_t>(k)] = job.m_key[static_cast<std::size_t>(k)];
    m_work.jobComments = job.m_comment.data();
    m_work.commentCount = CSendJob::kComments;
    m_html = job.m_htmlMode != 0 ? 1 : 0;
}

void CCondTest::SetRecipient(const brl::ConditionRecipient& recipient)
{
    // Sender fields and keys are left alone, so one SetSender call serves many recipients. The
    // comments are only pointed at: the recipient must stay alive and its comment list unchanged
    // while conditions are tested.
    m_work.name = recipient.name;
    m_work.mail = recipient.address;
    m_work.jobComments = nullptr;
    m_work.rowComments = recipient.comments.data();
    m_work.commentCount = static_cast<int>(recipient.comments.size());
    m_html = 0;
}

void CCondTest::SetSender(std::string_view name, std::string_view mail,
                          const std::array<std::string, CSendJob::kKeys>& keys)
{
    m_work.myName = name;
    m_work.myMail = mail;
    for (std::size_t k = 0; k < keys.size(); ++k)
        m_work.key[k] = keys[k];
}

void CCondTest::SetMainOptions(int wildcards, int caseSensitive)
{
    m_mainWildcards = wildcards;
    m_mainCaseSensitive = caseSensitive;
}

void CCondTest::SetOptions(int wildcards, int caseSensitive)
{
    m_wildcards = wildcards;
    m_caseSensitive = caseSensitive;
}

void CCondTest::ResetConditionState()
{
    // With no level open the keep flag is 1, so text outside an #IF is kept.
    m_levels = {};
    m_results = {};
    m_depth = 0;
    m_keep = 1;
    m_lineError = 0;
    m_ifCount = 0;
    m_elseCount = 0;
    m_endCount = 0;
    m_errorCount = 0;
}

std::size_t CCondTest::MeasureBlank(std::string_view line, std::size_t pos) const
{
    // Returns the bytes the blank takes up, or 0 when there is none, so that callers can step over
    // it: 1 for a raw blank and, in HTML only, 3 for "=20" or the length of "&nbsp;".
    if (pos >= line.size())
        return 0;
    if (IsRawBlank(line[pos]))
        return 1;
    if (m_html) {
        const std::string_view rest = line.substr(pos);
        if (MatchPrefix(rest, "=20"))
            return 3;
        if (const std::size_t n = MatchPrefixNoCase(rest, "&nbsp;"))
            return n;
    }
    return 0;
}

std::size_t CCondTest::MeasureConditionBlank(std::string_view line, std::size_t pos) const
{
    if (const std::size_t n = MeasureBlank(line, pos))
        return n;
    // In HTML a whole tag counts as one blank, so "<B>" is stepped over as 3 bytes and a directive
    // may stand inside formatting. A '<' with no '>' after it on the line is not a blank.
    if (m_html && pos < line.size() && line[pos] == '<') {
        const std::size_t close = line.find('>', pos + 1);
        if (close != std::string_view::npos)
            return close + 1 - pos;
    }
    return 0;
}

int CCondTest::GetDirectiveKind(std::string_view line, std::size_t& after) const
{
    // Leading blanks, and in HTML leading tags, do not hide a directive. `after` is left behind
    // the directive word, where ParseCondition starts to read.
    std::size_t pos = 0;
    while (const std::size_t n = MeasureConditionBlank(line, pos))
        pos += n;
    after = pos;
    if (pos >= line.size() || line[pos] != '#')
        return kText;
    const std::string_view rest = line.substr(pos);
    if (const std::size_t n = MatchPrefixNoCase(rest, "#IF")) {
        after = pos + n;
        // "#IF" without a blank behind it is an error and not text, and this includes "#IF" at the
        // end of the line. "#ELSE" and "#END" differ: with other characters attached, as in
        // "#ENDING", the line is plain text.
        return MeasureConditionBlank(line, after) ? kIf : brl::kCondNoBlank;
    }
    for (const auto& [word, kind] : {std::pair{std::string_view("#ELSE"), kElse}, std::pair{std::string_view("#END"), kEnd}}) {
        if (const std::size_t n = MatchPrefixNoCase(rest, word)) {
            after = pos + n;
            if (after >= line.size() || MeasureConditionBlank(line, after))
                return kind;
            return kText;
        }
    }
    return kText;
}

void CCondTest::RecomputeKeep()
{
    // A line is kept only when all open levels hold. Results 1, 0, 1 give 0, so a true inner #IF
    // cannot bring back text that an outer one drops.
    m_keep = 1;
    for (int d = 0; d < m_depth; ++d)
        if (!m_results[static_cast<std::size_t>(d)]) {
            m_keep = 0;
            break;
        }
}

bool CCondTest::CompareConditionText(std::string_view v, std::string_view k, bool useMainOptions) const
{
    const bool wildcards = (useMainOptions ? m_mainWildcards : m_wildcards) != 0;
    const bool exact = (useMainOptions ? m_mainCaseSensitive : m_caseSensitive) != 0;
    if (wildcards) {
        int flags = 0;
        std::size_t part1 = 0;
        std::size_t part2 = 0;
        // A pattern that cannot be parsed equals nothing, so == fails and != holds for it. Both
        // comparison functions below report a match as 0.
        if (!ParseWildcardPattern(k, flags, part1, part2))
            return false;
        return MatchSearchText(v, k, flags, part1, part2, exact) == 0;
    }
    return exact ? v == k : CompareTextNoCase(v, k) == 0;
}

void CCondTest::ParseCondition(std::string_view line, std::size_t pos, CCondParsed& out)
{
    // The condition is read with TAB, CR, LF and 0x1A as blanks.
    m_lineBuffer.assign(line);
    // Each character is replaced by one of the same size, so `pos`, measured on the caller's line,
    // still fits. From here `line` looks into the member buffer, which the next call overwrites,
    // so the constant is copied into `out`.
    for (char& c : m_lineBuffer)
        if (IsRawBlank(c))
            c = ' ';
    line = m_lineBuffer;
    // All fields are reset because ProcessConditionLine passes the same object for line after
    // line.
    out.error = 0;
    out.field = 0;
    out.comment = 0;
    out.op = kEq;
    out.quoted = false;
    out.constantEmpty = false;
    out.constant.clear();
    out.number = 0;
    auto fail = [&](int error) { out.error = error; };
    auto skipBlanks = [&] {
        while (const std::size_t n = MeasureConditionBlank(line, pos))
            pos += n;
    };
    // The field: from '<' (or, in HTML, '&') to the '>' ("&gt;") that a blank follows.
    skipBlanks();
    if (pos >= line.size())
        return fail(brl::kCondOther);
    // In HTML the blank skipping has already swallowed a literal "<NAME>" as a tag, so there the
    // field has to be written "&lt;NAME&gt;".
    const bool escapedField = m_html && line[pos] == '&';
    if (line[pos] != '<' && !escapedField)
        return fail(brl::kCondUnknownKeyword);
    const std::string_view close = escapedField ? "&gt;" : ">";
    std::size_t end = std::string_view::npos;
    for (std::size_t j = pos + 1; j < line.size();) {
        if (IsSjisDoubleByte(line, j)) {
            j += 2;
            continue;
        }
        if (const std::size_t c = MatchPrefix(line.substr(j), close)) {
            // The closing mark counts only before a blank or at the end of the line. In plain text
            // "<NAME>== 1" has no such mark and ends as an unknown keyword.
            if (j + c >= line.size() || MeasureConditionBlank(line, j + c)) {
                end = j + c;
                break;
            }
        }
        ++j;
    }
    if (end == std::string_view::npos)
        return fail(brl::kCondUnknownKeyword);
    const std::string_view token = line.substr(pos, end - pos);
    bool known = false;
    struct Field {
        std::string_view plain, escaped;
    };
    // The position in this table is the field number that EvaluateCondition switches on, so the
    // order must not change. The keys start at 4: "<KEY3>" is field 6 and reads key[2].
    static constexpr Field kFields[] = {
        {"<NAME>", "&lt;NAME&gt;"},   {"<MAIL>", "&lt;MAIL&gt;"}, {"<MYNAME>", "&lt;MYNAME&gt;"},
        {"<MYMAIL>", "&lt;MYMAIL&gt;"}, {"<KEY1>", "&lt;KEY1&gt;"}, {"<KEY2>", "&lt;KEY2&gt;"},
        {"<KEY3>", "&lt;KEY3&gt;"},   {"<KEY4>", "&lt;KEY4&gt;"}, {"<KEY5>", "&lt;KEY5&gt;"},
    };
    for (std::size_t f = 0; f < std::size(kFields) && !known; ++f) {
        const std::string_view form = escapedField ? kFields[f].escaped : kFields[f].plain;
        if (form.size() == token.size() && MatchPrefixNoCase(token, form)) {
            known = true;
            out.field = static_cast<int>(f);
        }
    }
    if (!known) {
        int index = 0;
        // The comment tag must fill the whole token. A tag that matches only the front of it
        // leaves the keyword unknown.
        if (ParseCommentTag(escapedField, token, index) == token.size()) {
            known = true;
            out.field = kCommentField;
            out.comment = index;
        }
    }
    if (!known)
        return fail(brl::kCondUnknownKeyword);

    // The operator, followed by a blank.
    pos = end;
    skipBlanks();
    if (pos >= line.size())
        return fail(brl::kCondOther);
    auto matchOperator = [&](const OperatorForm* forms, std::size_t count, Operator& op) -> std::size_t {
        const std::string_view rest = line.substr(pos);
        for (std::size_t f = 0; f < count; ++f) {
            const std::size_t n = MatchPrefix(rest, forms[f].text);
            // This looks for a real blank and not for a tag, so an operator with a tag directly
            // behind it is refused.
            if (n && (pos + n >= line.size() || MeasureBlank(line, pos + n))) {
                op = forms[f].op;
                return n;
            }
        }
        return 0;
    };
    Operator op = kEq;
    std::size_t opLength = matchOperator(kPlainOperators, std::size(kPlainOperators), op);
    if (!opLength && m_html)
        opLength = matchOperator(kHtmlOperators, std::size(kHtmlOperators), op);
    if (!opLength)
        return fail(brl::kCondBadOperator);
    out.op = op;
    pos += opLength;
    skipBlanks();
    if (pos >= line.size())
        return fail(brl::kCondOther);

    // The constant: a quoted text for == and !=, or an integer.
    std::string_view constant;
    if (line[pos] == '"') {
        // Quoted text can only be equal or unequal. The four ordering operators need an integer.
        if (op != kEq && op != kNe)
            return fail(brl::kCondBadConstant);
        std::size_t j = pos + 1;
        while (j < line.size() && line[j] != '"')
            j += IsSjisDoubleByte(line, j) ? 2 : 1;
        if (j >= line.size())
            return fail(brl::kCondBadConstant);
        constant = line.substr(pos + 1, j - pos - 1);
        out.quoted = true;
    } else if (IsDigit(line[pos]) || (line[pos] == '-' && pos + 1 < line.size() && IsDigit(line[pos + 1]))) {
        // Takes the rest of the line, of which LeadingInteger reads only the front: "10 points"
        // becomes 10.
        constant = line.substr(pos);
    } else {
        return fail(brl::kCondBadConstant);
    }
    // Set from the constant as written, before decoding, because EvaluateCondition treats an empty
    // constant as a case of its own.
    out.constantEmpty = out.quoted && (constant.empty() || constant == "\"");
    if (!out.quoted) {
        out.number = LeadingInteger(constant);
    } else if (m_html) {
        std::string text(constant);
        // Quoted-printable has to be undone first: "=1B" becomes the escape byte that
        // DecodeConstantText looks for as the start of a JIS run.
        brl::DecodeQuotedPrintableInPlace(text);
        out.constant = brl::DecodeConstantText(text);
    } else {
        out.constant.assign(constant);
    }
}

int CCondTest::EvaluateCondition(const CCondParsed& condition, bool useMainOptions) const
{
    std::string_view value;
    switch (condition.field) {
    case 0: value = m_work.name; break;
    case 1: value = m_work.mail; break;
    case 2: value = m_work.myName; break;
    case 3: value = m_work.myMail; break;
    case kCommentField: value = m_work.Comment(condition.comment); break;
    default: value = m_work.key[static_cast<std::size_t>(condition.field - 4)]; break;
    }
    const Operator op = static_cast<Operator>(condition.op);
    // An empty value is settled here, before numbers are compared. Under == it matches only an
    // empty constant. Under the other operators it holds whenever the constant is not empty, so an
    // empty comment meets "> 5".
    if (value.empty())
        return op == kEq ? condition.constantEmpty : !condition.constantEmpty;
    // The value has text here, and an empty constant can only come with == or !=, so the answer is
    // simply whether the operator is !=.
    if (condition.constantEmpty)
        return op != kEq;
    if (condition.quoted) {
        const bool equal = CompareConditionText(value, condition.constant, useMainOptions);
        return op == kEq ? equal : !equal;
    }
    // The value is read like the constant, by its leading digits: "12kg" counts as 12 and "abc" as
    // 0.
    const long long v = LeadingInteger(value);
    const long long k = condition.number;
    switch (op) {
    case kEq: return v == k;
    case kNe: return v != k;
    case kGt: return v > k;
    case kGe: return v >= k;
    case kLt: return v < k;
    case kLe: return v <= k;
    }
    return 0;
}

int CCondTest::ProcessConditionLine(std::string_view line, int& kind, bool useMainOptions)
{
    std::size_t after = 0;
    const int directive = GetDirectiveKind(line, after);
    // A condition below the deepest level is never read.
    const bool read = directive == kIf && m_depth < kMaxLevels;
    if (read)
        ParseCondition(line, after, m_parsed);
    // The pointer is null for lines without a parsed condition. RunConditionLine reads it only for
    // an #IF that still has a free level, which is the same test as above.
    return RunConditionLine(directive, read ? &m_parsed : nullptr, kind, useMainOptions);
}

int CCondTest::RunConditionLine(int directive, const CCondParsed* condition, int& kind, bool useMainOptions)
{
    m_lineError = 0;
    // Text takes its kind from the keep flag and changes no state. For a directive the kind is its
    // error code, 0 when it is correct.
    if (directive == kText) {
        kind = m_keep ? brl::kCondLineKept : brl::kCondLineDropped;
        return 0;
    }
    int error = 0;
    if (directive == brl::kCondNoBlank) {
        // The directive is counted but opens no level, so an #END meant for it closes the
        // enclosing level, or is unpaired when there is none.
        ++m_ifCount;
        error = brl::kCondNoBlank;
    } else if (directive == kIf) {
        ++m_ifCount;
        if (m_depth >= kMaxLevels) {
            error = brl::kCondNestTooDeep;
        } else {
            Level& level = m_levels[static_cast<std::size_t>(m_depth)];
            level = {1, 1, 0};
            error = condition->error;
            // A faulty condition opens no level either: the depth and the keep flag stay as they
            // were, and the lines after it follow the enclosing levels.
            if (error) {
                level = {};
            } else {
                const int result = EvaluateCondition(*condition, useMainOptions);
                level.result = result;
                // The result is stored twice, in the level and in the array RecomputeKeep reads.
                // The depth must be raised before that call, or the new level would be left out.
                m_results[static_cast<std::size_t>(m_depth)] = static_cast<std::uint8_t>(result);
                ++m_depth;
                RecomputeKeep();
            }
        }
    } else if (directive == kElse) {
        ++m_elseCount;
        // State 1 means the #IF part is open and state 2 that its #ELSE has passed, so a second
        // #ELSE on the same level is unpaired.
        if (m_depth == 0 || m_levels[static_cast<std::size_t>(m_depth - 1)].state != 1) {
            error = brl::kCondUnpaired;
        } else {
            Level& level = m_levels[static_cast<std::size_t>(m_depth - 1)];
            level.state = 2;
            // Turns only this level's result round. Inside a dropped outer level both parts stay
            // dropped, because RecomputeKeep looks at the outer result as well.
            level.result = !level.result;
            m_results[static_cast<std::size_t>(m_depth - 1)] = static_cast<std::uint8_t>(level.result);
            RecomputeKeep();
        }
    } else {
        ++m_endCount;
        if (m_depth == 0) {
            error = brl::kCondUnpaired;
        } else {
            // Lowered first, so that the index names the level being closed. The keep flag then
            // rests on the levels that remain.
            --m_depth;
            m_levels[static_cast<std::size_t>(m_depth)] = {};
            m_results[static_cast<std::size_t>(m_depth)] = 0;
            RecomputeKeep();
        }
    }
    if (error)
        ++m_errorCount;
    m_lineError = error;
    kind = error;
    return error;
}

template <typename Body>
void CCondTest::WalkLines(std::string_view text, Body&& body) const
{
    // CR is dropped wherever it stands; lines end at LF, the last one at the end of the text.
    std::string stripped;
    const std::size_t n = text.size();
    std::size_t start = 0;
    // Empty text yields no line, and a final LF does not yield an extra empty one: "a", LF, LF,
    // "b", LF gives "a", "" and "b".
    while (start < n) {
        const char* lf = static_cast<const char*>(std::memchr(text.data() + start, '\n', n - start));
        const std::size_t end = lf ? static_cast<std::size_t>(lf - text.data()) : n;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only a line with a CR inside it is copied. The buffer is reused, so the view handed to
        // the callback is valid just for that call. A callback that returns false ends the walk.
        if (line.find('\r') != std::string_view::npos) {
            stripped.clear();
            for (char c : line)
                if (c != '\r')
                    stripped.push_back(c);
            line = stripped;
        }
        if (!body(line))
            return;
        start = end + 1;
    }
}

std::string CCondTest::SplitHtmlHeadingDirectives(std::string_view text, bool useMainOptions)
{
    // Puts a line break behind a heading's closing tag when the heading holds a directive, so that
    // the text after it becomes a line of its own. For <H1>#IF &lt;NAME&gt; == "x"</H1>text the
    // break goes before "text". An empty return means that nothing was changed.
    std::string out;
    bool changed = false;
    bool sawHtml = false;
    bool sawBody = false;
    bool stopped = false;
    std::size_t lineStart = 0;   // in `text`: where the current piece began
    const std::size_t n = text.size();
    std::size_t i = 0;
    out.reserve(n + 64);
    while (i < n) {
        const std::string_view rest = text.substr(i);
        if (!stopped && rest[0] == '<') {
            // The HTML tag must come first, then BODY, and only then do closing heading tags
            // count. A fragment without both tags is left as it is.
            if (!sawHtml) {
                sawHtml = MatchHtmlTag(rest, "<HTML") != 0;
            } else if (!sawBody) {
                sawBody = MatchHtmlTag(rest, "<BODY") != 0;
            }
            if (MatchPrefixNoCase(rest, "</HTML>")) {
                stopped = true;
            } else if (sawBody && MatchPrefixNoCase(rest, "</H") && rest.size() > 3 && rest[3] >= '1' &&
                       rest[3] <= '9') {
                int kind = 0;
                // Runs the piece from the line's start up to the closing tag and so moves the
                // nesting state and the counters. The caller has to reset them before the real
                // pass.
                ProcessConditionLine(text.substr(lineStart, i - lineStart), kind, useMainOptions);
                const std::size_t gt = text.find('>', i);
                const std::size_t tagEnd = gt == std::string_view::npos ? n : gt + 1;
                out.append(text.data() + i, tagEnd - i);
                i = tagEnd;
                // Directives, faulty ones and dropped text all end the piece here. After kept text
                // the start stays put, so the next heading on the line is tested together with
                // what precedes it.
                if (kind != brl::kCondLineKept) {
                    if (i >= n || (text[i] != '\r' && text[i] != '\n')) {
                        out += "\r\n";
                        changed = true;
                    }
                    lineStart = i;
                }
                continue;
            }
        }
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out.push_back(c);
            ++i;
            lineStart = i;
            continue;
        }
        const std::size_t len = IsSjisDoubleByte(text, i) ? 2 : 1;
        out.append(text.data() + i, len);
        i += len;
    }
    return changed ? out : std::string();
}

void CCondTest::Compile(std::string_view text, CCondProgram& program)
{
    // Splits and parses without evaluating, so a program can be run again for another recipient.
    // Even conditions nested too deep are parsed, and RunConditionLine rejects them later.
    program.m_made = true;
    program.m_html = m_html;
    program.m_source.assign(text);
    program.m_text.clear();
    program.m_lines.clear();
    program.m_conditions.clear();
    WalkLines(text, [&](std::string_view line) {
        CCondProgram::Line entry;
        // Lines are stored as offsets and conditions as indexes, since both stores still grow
        // while the text is walked.
        entry.start = program.m_text.size();
        entry.size = line.size();
        program.m_text.append(line);
        std::size_t after = 0;
        entry.directive = GetDirectiveKind(line, after);
        if (entry.directive == kIf) {
            entry.condition = static_cast<int>(program.m_conditions.size());
            ParseCondition(line, after, program.m_conditions.emplace_back());
        }
        program.m_lines.push_back(entry);
        return true;
    });
}

std::string CCondTest::ApplyConditions(std::string_view text, int& error, brl::MergeContext* ctx,
                                       const brl::ConditionLineSink& sink, CCondProgram* program)
{
    ResetConditionState();
    std::string split;
    if (m_html) {
        split = SplitHtmlHeadingDirectives(text, true);
        // The split pass has used the nesting state and the counters, so without this second reset
        // directives in headings would count twice.
        ResetConditionState();
        // The split text replaces the view before the program is checked, so a program passed in
        // is compared with the split form. `split` must live as long as `text` is used.
        if (!split.empty())
            text = split;
    }
    CCondProgram once;
    CCondProgram& lines = program ? *program : once;
    if (!lines.IsFor(text, m_html))
        Compile(text, lines);
    std::string out;
    out.reserve(lines.m_text.size() + 2 * lines.m_lines.size());
    int flags = 0;
    int lineNumber = 0;
    for (const CCondProgram::Line& entry : lines.m_lines) {
        const std::string_view line(lines.m_text.data() + entry.start, entry.size);
        const CCondParsed* condition = entry.condition >= 0 ? &lines.m_conditions[static_cast<std::size_t>(entry.condition)] : nullptr;
        int kind = 0;
        // Errors of several lines are combined into one value. The sink gets each line's own code
        // through `kind`.
        flags |= RunConditionLine(entry.directive, condition, kind, true);
        ++lineNumber;
        if (kind == brl::kCondLineKept) {
            out += line;
            out += "\r\n";
        }
        if (sink)
            sink(line, kind, lineNumber);
    }
    // A level still open means an #END is missing. Its code replaces the errors gathered so far,
    // and the sink receives a marker line numbered one past the last.
    if (m_depth > 0) {
        ++m_errorCount;
        flags = brl::kCondNotClosed;
        if (sink)
            sink(kNotClosedLine, brl::kCondNotClosed, lineNumber + 1);
    }
    if (flags && ctx)
        ctx->AddCheckBits(brl::kCheckConditions);
    error = flags;
    return out;
}

int CCondTest::AnalyzeBody(brl::MergeContext& ctx, const brl::ConditionLineSink& sink)
{
    // Returns 0 for a missing job, an unreadable stored mail and an empty body as well as for a
    // body without errors, so 0 alone does not prove that conditions were run. The lines reach the
    // caller only through the sink.
    if (!m_job)
        return 0;
    std::string body;
    if (m_job->m_htmlMode == 1) {
        if (m_job->m_text.empty())
            return 0;
        if (ctx.Settings().renderStoredMail)
            body = ctx.Settings().renderStoredMail(m_job->m_text, false);
        else if (!brl::ReadWholeFile(m_job->m_text, body))
            return 0;
    } else {
        body = m_job->m_body;
    }
    if (body.empty())
        return 0;
    int error = 0;
    ApplyConditions(body, error, &ctx, sink);
    return error;
}

bool CCondTest::TestConditionScript(std::string_view script)
{
    ResetConditionState();
    bool kept = false;
    WalkLines(script, [&](std::string_view line) {
        // Empty lines are passed over, since outside an #IF they would count as kept text and make
        // the script true.
        if (line.empty())
            return true;
        int kind = 0;
        ProcessConditionLine(line, kind, false);
        // The script is true as soon as one line of text is kept, and the walk stops there. With
        // "#IF <KEY1> == 1", "x", "#END" the line "x" decides. A script of directives alone is
        // false.
        kept = kind == brl::kCondLineKept;
        return !kept;
    });
    return kept;
}

std::string GetConditionErrorText(int code)
{
    // Expects the code of one line. A value with no case of its own gets the text for an undefined
    // code.
    switch (code) {
    case brl::kCondNestTooDeep: return "ネスティングが最大値を超えました。"_sj;
    case brl::kCondUnpaired: return "#ELSEまたは#ENDが#IFとペアになっていません。"_sj;
    case brl::kCondSyntax: return "構文にエラーがあります"_sj;
    case brl::kCondBadOperator: return "条件(==,!=,<,>,<=,>=)にエラーがあります"_sj;
    case brl::kCondUnknownKeyword: return "キーワードが予約語に無いものです。"_sj;
    case brl::kCondOther: return "その他のエラーです。"_sj;
    case brl::kCondNotClosed: return "#IFが閉じていません（#ENDが#IFより少ない）。"_sj;
    case brl::kCondNoBlank: return "キーワードの境界がブランクでありません。"_sj;
    case brl::kCondBadConstant: return "定数の記述にエラーがあります。"_sj;
    default: return "未定義なエラーコード"_sj;
    }
}

namespace brl {

void DecodeQuotedPrintableInPlace(std::string& text)
{
    // The write position cannot pass the read position, as each step reads at least as much as it
    // writes, so one buffer is enough. In "a=3Db" three bytes are read for one written, giving
    // "a=b". An '=' before '0' is copied as it stands.
    std::size_t w = 0;
    const std::size_t n = text.size();
    for (std::size_t r = 0; r < n;) {
        if (text[r] == '=' && r + 1 < n &&
            ((text[r + 1] >= '1' && text[r + 1] <= '9') || IsHexLetter(text[r + 1]))) {
            const std::string_view pair(text.data() + r + 1, std::min<std::size_t>(2, n - r - 1));
            text[w++] = static_cast<char>(HexPairToByte(pair));
            r += 1 + pair.size();
            continue;
        }
        text[w++] = text[r++];
    }
    text.resize(w);
}

std::string DecodeConstantText(std::string_view text)
{
    std::string out;
    bool inQuote = false;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::string_view rest = text.substr(i);
        if (text[i] == '"') {
            // Between quotes nothing is decoded. ParseCondition passes the constant without its
            // outer quotes, so decoding is on from the start.
            inQuote = !inQuote;
        } else if (!inQuote) {
            if (const std::size_t p = MatchPrefixNoCase(rest, "=?ISO-2022-JP?B?")) {
                // A word is looked for only as far as it may reach.
                const std::string_view reach = rest.substr(p, 262);
                // Searching a limited stretch keeps the cost small when many words are opened and
                // not closed. If no end is found there, the opening is copied as ordinary text.
                const std::size_t end = reach.find("?=");
                CountScanSteps(end == std::string_view::npos ? reach.size() : end + 2);
                // The end was found relative to the stretch, so the length of the opening is added
                // to make it relative to `rest`.
                const std::size_t close = end == std::string_view::npos ? end : p + end;
                if (close != std::string_view::npos) {
                    std::string decoded;
                    DecodeBase64Text(rest.substr(p, close - p), decoded, true);
                    out += decoded;
                    i += close + 2;
                    continue;
                }
            } else if (text[i] == '\x1B') {
                // An escape run lasts until it returns to ASCII (ESC ( B or ESC ( J) or the end.
                std::size_t j = i + 1;
                std::size_t end = n;
                while (j < n) {
                    if (text[j] == '\x1B' && j + 2 < n && text[j + 1] == '(' &&
                        (text[j + 2] == 'B' || text[j + 2] == 'J')) {
                        end = j + 3;
                        break;
                    }
                    ++j;
                }
                out += ConvertJisToSjis(text.substr(i, end - i));
                i = end;
                continue;
            }
        }
        // A double-byte character is copied whole, so its second byte is not examined as a
        // character of its own.
        const std::size_t len = IsSjisDoubleByte(text, i) ? 2 : 1;
        out.append(text.data() + i, len);
        i += len;
    }
    return out;
}

} // namespace brl
