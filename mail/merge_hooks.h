// What the MIME builders need of the merge and of the send that calls them: the keyword
// merge, the conditional-text engine, the check mask, the preview steps and the signer.
// The merge and send layers fill these; tests use doubles.
#pragma once

#include "platform/codec_jis.h"

#include <atomic>
#include <string>
#include <string_view>

namespace brl {

// Part codes and merge modes of the keyword merge.
enum MergePart : int { kMergeBody = 1, kMergeSubject = 2, kMergeTo = 4, kMergeAttachment = 8 };
enum MergeMode : int { kMergePlain = 0, kMergePreviewPage = 3, kMergeHtml = 4 };

// Check-mask bits the builders set for the send checks.
inline constexpr unsigned kCheckEmptyBody = 0x4;
inline constexpr unsigned kCheckNotPlainJis = 0x40;

// MergeKeywords for the current recipient. Clears `ok` when a keyword cannot be resolved.
// `forms`, when given, receives the form of each of 〜 − ‖ — ¢ £ ¬ in the result, each as the
// text or the file it came from writes it.
class IKeywordMerger {
public:
    virtual ~IKeywordMerger() = default;
    virtual std::string MergeKeywords(int partCode, int mergeMode, int flag, const std::string& text, int& ok,
                                      JisFormsEach* forms) = 0;
};

// The conditional-text engine (CCondTest): "#IF"/"#ELSE"/"#END" blocks resolved for the
// current recipient. May clear `ok`.
class IConditionEngine {
public:
    virtual ~IConditionEngine() = default;
    virtual std::string ResolveConditions(const std::string& body, int& ok) = 0;
};

// The steps a body preview takes that belong to the body editor and the display pages.
class IBodyPreviewSteps {
public:
    virtual ~IBodyPreviewSteps() = default;
    virtual std::string ExpandBodyTabs(const std::string& text) = 0;
    virtual std::string TextToDisplayHtml(const std::string& text) = 0;
    virtual std::string WrapHtmlBodyLines(const std::string& html, int wrap, int width) = 0;
    virtual std::string AdaptHtmlForCarrierPreview(const std::string& html, int carrier) = 0;
};

// Detached S/MIME signature of one MIME entity.
struct MimeSignature {
    std::string der;     // the PKCS#7 signature, DER bytes
    std::string micalg;  // the digest actually used, as the micalg parameter names it ("sha-256")
};

// Signs `content` (the signed entity exactly as it stands between its delimiters, without the
// line break before the next delimiter) with the certificate whose subject holds `certName`.
// Returns false when no signature could be made.
class IMimeSigner {
public:
    virtual ~IMimeSigner() = default;
    virtual bool Sign(std::string_view content, const std::string& certName, MimeSignature& out) = 0;
};

// Where a build says, in the user's words, what made it report an error (a keyword without a
// value, an attachment that cannot be read), so that the send can name it.
class IBuildProblems {
public:
    virtual ~IBuildProblems() = default;
    virtual void NoteProblem(std::string text) = 0;
};

// Everything a builder borrows from its caller for one build. Null members: no merge, no
// condition engine, no check mask, no signer (a signed build then fails), nobody told what
// went wrong.
struct MimeBuildHooks {
    IKeywordMerger* merger = nullptr;
    IConditionEngine* conditions = nullptr;
    IBodyPreviewSteps* preview = nullptr;
    IMimeSigner* signer = nullptr;
    std::atomic<unsigned>* checkMask = nullptr;
    IBuildProblems* problems = nullptr;
    bool quiet = false;         // a timed send is pending or running: no message boxes
    bool bodyModified = false;  // the body in the editor was changed since it was loaded
};

} // namespace brl
