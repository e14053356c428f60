// The HTML body editor: design mode, editing commands through the page, waited for locally.
#include "compose/ui/html_edit_ctrl.h"

#include "core/signature_files.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QChildEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace brl {

// Drives an HTML page as an editor by sending it small scripts and waiting for each answer in a
// local event loop, so callers see plain synchronous calls. A command id is mapped to the page's
// command name, its status is checked, and the script's result becomes an EditResult that is also
// kept in m_lastResult. Editing methods first go through DocumentReady, which waits for a running
// load. m_loading, m_lastLoadOk and m_hasDocument follow the view's load signals and are preset by
// the methods that start a load. The edit scripts mark changes in window.__brlDirty, inside the
// page. Keys are taken by an event filter on the engine's focus proxy, which is looked up again
// when the engine's children change.
const char* EditCommandName(int id)
{
    switch (id) {
    case kIdmCopy: return "copy";
    case kIdmCut: return "cut";
    case kIdmDelete: return "delete";
    case kIdmFontName: return "fontName";
    case kIdmFontSize: return "fontSize";
    case kIdmPaste: return "paste";
    case kIdmRedo: return "redo";
    case kIdmSelectAll: return "selectAll";
    case kIdmUndo: return "undo";
    case kIdmJustifyFull: return "justifyFull";
    case kIdmBackColor: return "backColor";
    case kIdmBold: return "bold";
    case kIdmForeColor: return "foreColor";
    case kIdmItalic: return "italic";
    case kIdmJustifyCenter: return "justifyCenter";
    case kIdmJustifyLeft: return "justifyLeft";
    case kIdmJustifyRight: return "justifyRight";
    case kIdmUnderline: return "underline";
    case kIdmStrikeThrough: return "strikeThrough";
    case kIdmHyperlink: return "createLink";
    case kIdmUnlink: return "unlink";
    case kIdmHorizontalLine: return "insertHorizontalRule";
    case kIdmImage: return "insertImage";
    case kIdmOrderList: return "insertOrderedList";
    case kIdmUnorderList: return "insertUnorderedList";
    case kIdmIndent: return "indent";
    case kIdmOutdent: return "outdent";
    case kIdmRemoveFormat: return "removeFormat";
    case kIdmSubscript: return "subscript";
    case kIdmSuperscript: return "superscript";
    // An unknown id gives an empty string, not null, so callers can test the first character.
    default: return "";
    }
}

namespace {

// Gives the text as a quoted JavaScript literal. QJsonDocument takes an array or an object at the
// top, so the text is wrapped in an array and the two brackets are cut off again: a"b becomes
// ["a\"b"] and then "a\"b". Quotes, backslashes and line breaks arrive escaped, so the text cannot
// end the literal early.
QString JsString(const QString& text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString JsString(std::string_view cp932)
{
    return JsString(ToQString(cp932));
}

// Shift-JIS of the page's text; a character Shift-JIS cannot hold is written as a numeric
// character reference, so that nothing the user typed is lost.
std::string ToShiftJisHtml(const QString& html)
{
    const std::string whole = WrittenTextFromQString(html);
    // A character that cannot be converted comes out as '?', so equal counts mean nothing was
    // replaced and the whole text can be used. Shift-JIS trail bytes start at 0x40, so the byte
    // '?' (0x3F) never occurs inside a double-byte character.
    if (std::count(whole.begin(), whole.end(), '?') == html.count(u'?'))
        return whole;
    std::string out;
    out.reserve(whole.size() + 16);
    for (int i = 0; i < html.size();) {
        // A surrogate pair is converted as one unit; split in halves, it would lose its code
        // point.
        const int len = html[i].isHighSurrogate() && i + 1 < html.size() ? 2 : 1;
        const QString ch = html.mid(i, len);
        const std::string sj = WrittenTextFromQString(ch);
        // A question mark really present in the text is kept. A replaced character becomes its
        // decimal code point: U+1F600 is written as &#128512;.
        if (sj == "?" && ch != u"?")
            out += "&#" + std::to_string(ch.toUcs4().value(0)) + ";";
        else
            out += sj;
        i += len;
    }
    return out;
}

// "rgb(r, g, b)", "rgba(...)" or "#rrggbb" as 0x00BBGGRR.
std::int32_t ColorValue(const QString& text)
{
    // The pattern stops after the third number, so the alpha part of "rgba(...)" is ignored.
    static const QRegularExpression rgb(QStringLiteral(u"rgba?\\((\\d+),\\s*(\\d+),\\s*(\\d+)"));
    int r = 0, g = 0, b = 0;
    if (auto m = rgb.match(text); m.hasMatch()) {
        r = m.captured(1).toInt();
        g = m.captured(2).toInt();
        b = m.captured(3).toInt();
    } else if (text.startsWith(u'#') && text.size() == 7) {
        r = text.mid(1, 2).toInt(nullptr, 16);
        g = text.mid(3, 2).toInt(nullptr, 16);
        b = text.mid(5, 2).toInt(nullptr, 16);
    } else {
        // Any other text is read as a decimal number that already is the colour value; text that
        // is no number gives 0.
        return text.toInt();
    }
    // Red goes into the lowest byte: "rgb(255, 128, 0)" gives 0x000080FF.
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

} // namespace
} // namespace brl

using namespace brl;

namespace {

WebViewRules EditorRules()
{
    WebViewRules rules;
    rules.helperFailed = TellRenderProcessFailure;
    return rules;
}

} // namespace

// Connects the load flags before any page is loaded. WaitForLoad relies on this order: Qt calls
// slots in the order of connection, so the flags are already updated when its own slot ends the
// loop.
CHtmlEditCtrl2::CHtmlEditCtrl2(QWidget* parent) : WebView(WebViewKind::Editor, EditorRules(), parent)
{
    connect(this, &WebView::loadStarted, this, [this] { m_loading = true; });
    connect(this, &WebView::loadFinished, this, [this](bool ok) {
        m_loading = false;
        m_lastLoadOk = ok;
        m_hasDocument = ok;
        // A load can bring a new focus proxy, and the key filter has to move to it.
        WatchFocusProxy();
    });
    // The engine makes a new focus proxy for its view on reloads, as a child of that view.
    if (QWidget* engine = EngineWidget())
        engine->installEventFilter(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

CHtmlEditCtrl2::~CHtmlEditCtrl2() = default;

// Runs a script and waits for its value. False means wrong thread, no engine or no answer in time;
// `result` is then left untouched. True means just that the page answered, so callers still have
// to look at the value. Other events are handled during the wait, so the state of this object can
// change across a call.
bool CHtmlEditCtrl2::RunScript(const QString& script, QVariant* result, int timeoutMs)
{
    // Never from a worker: the page lives on the UI thread.
    if (QThread::currentThread() != QApplication::instance()->thread() || !EngineWidget())
        return false;
    struct State {
        bool done = false;
        QVariant value;
        QEventLoop* loop = nullptr;
    };
    // Shared with the callback, because an answer can come after the timeout, when this function
    // has already returned.
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    RunPageScript(script, [state](const QVariant& v) {
        state->value = v;
        state->done = true;
        if (state->loop)
            state->loop->quit();
    });
    // If the answer came during the call itself, quit() had no running loop to end, and exec()
    // would sit out the full timeout.
    if (!state->done) {
        // With the loop as context object, the timer is dropped when the loop is destroyed.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // Keys and mouse clicks are held back, so the user cannot start another command in the
        // middle of this one.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // A late callback must not reach for the loop, which lives on this stack frame.
    state->loop = nullptr;
    if (!state->done)
        return false;
    if (result)
        *result = state->value;
    return true;
}

// Returns the outcome of the last load at once when none is running. On a timeout m_loading stays
// true and the result is false; the load itself goes on, and its end still updates the flags.
bool CHtmlEditCtrl2::WaitForLoad(int timeoutMs)
{
    if (!m_loading)
        return m_lastLoadOk;
    QEventLoop loop;
    QMetaObject::Connection c = connect(this, &WebView::loadFinished, &loop, [&loop] { loop.quit(); });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(c);
    return !m_loading && m_lastLoadOk;
}

// Precondition of the editing methods: a page was loaded successfully and no load is running. A
// running load is waited for, so a call made right after load() works on the new page.
bool CHtmlEditCtrl2::DocumentReady()
{
    if (m_loading)
        WaitForLoad(kHtmlEditTimeoutMs);
    return m_hasDocument && !m_loading;
}

bool CHtmlEditCtrl2::LoadFile(const std::string& path, int timeoutMs)
{
    m_hasDocument = false;
    // Set here and not left to loadStarted, which may come later; WaitForLoad would otherwise see
    // no load running and return at once.
    m_loading = true;
    m_lastLoadOk = false;
    load(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(path))));
    return WaitForLoad(timeoutMs);
}

EditResult CHtmlEditCtrl2::NewDocument()
{
    // The flags are preset for the same reason as in LoadFile, and a failed load leaves no
    // document to edit.
    m_hasDocument = false;
    m_loading = true;
    m_lastLoadOk = false;
    setHtml(QStringLiteral(u"<html><head></head><body></body></html>"), QUrl(QStringLiteral(u"about:blank")));
    return m_lastResult = WaitForLoad(kHtmlEditTimeoutMs) ? kSOk : kEFail;
}

// The script sets the mode and reads it back, so success means that the page really took it.
EditResult CHtmlEditCtrl2::SetDesignMode(bool on)
{
    if (!DocumentReady())
        return m_lastResult = kEFail;
    QVariant mode;
    const QString script = QStringLiteral(u"document.designMode = '%1'; document.designMode;").arg(on ? u"on" : u"off");
    if (!RunScript(script, &mode))
        return m_lastResult = kEFail;
    return m_lastResult = mode.toString() == (on ? u"on" : u"off") ? kSOk : kEFail;
}

bool CHtmlEditCtrl2::IsDesignMode()
{
    QVariant mode;
    return DocumentReady() && RunScript(QStringLiteral(u"document.designMode"), &mode) && mode.toString() == u"on";
}

// Writes the page as Shift-JIS HTML to `text`, which stays unchanged on failure. outerHTML of the
// root element leaves out the doctype, so the script rebuilds it from its name and identifiers. A
// page with just a system identifier gets the SYSTEM keyword; after a public one it follows
// without a keyword.
EditResult CHtmlEditCtrl2::GetDocumentHTML(std::string& text, bool clearDirty)
{
    if (!DocumentReady())
        return m_lastResult = kEFail;
    static const QString script = QStringLiteral(uR"((function () {
  var d = document, t = d.doctype, s = '';
  if (t) {
    s = '<!DOCTYPE ' + t.name;
    if (t.publicId) s += ' PUBLIC "' + t.publicId + '"';
    if (t.systemId) s += (t.publicId ? ' "' : ' SYSTEM "') + t.systemId + '"';
    s += '>\r\n';
  }
  return s + (d.documentElement ? d.documentElement.outerHTML : '');
})())");
    QVariant html;
    if (!RunScript(script, &html) || !html.canConvert<QString>())
        return m_lastResult = kEFail;
    text = ToShiftJisHtml(html.toString());
    // The mark is cleared after the text was read, so a failed read does not make changes look
    // saved.
    if (clearDirty)
        RunScript(QStringLiteral(u"window.__brlDirty = false;"));
    return m_lastResult = kSOk;
}

// The comparison with true makes a page where the mark was never set count as unchanged.
bool CHtmlEditCtrl2::IsDirty()
{
    QVariant dirty;
    return DocumentReady() && RunScript(QStringLiteral(u"window.__brlDirty === true"), &dirty) && dirty.toBool();
}

// Collects the command's state as bits: 1 supported, 2 enabled, 4 in effect. A supported and
// enabled bold command inside bold text gives 7. Each query has its own try block, so one that
// throws leaves its bit clear and the others still count. An unknown id, no document or no answer
// gives 0, which callers read as not available.
int CHtmlEditCtrl2::QueryStatus(int id)
{
    const char* name = EditCommandName(id);
    if (!*name || !DocumentReady())
        return 0;
    const QString script = QStringLiteral(uR"((function (n) {
  var f = 0;
  try { if (document.queryCommandSupported(n)) f |= 1; } catch (e) {}
  try { if (document.queryCommandEnabled(n)) f |= 2; } catch (e) {}
  try { if (document.queryCommandState(n)) f |= 4; } catch (e) {}
  return f;
})(%1))").arg(JsString(QString::fromLatin1(name)));
    QVariant flags;
    if (!RunScript(script, &flags))
        return 0;
    return flags.toInt();
}

// Reads the value as text through String(), so numbers and booleans arrive in one form; an
// exception in the page comes back as null and counts as failure. It leaves m_lastResult to the
// caller.
EditResult CHtmlEditCtrl2::ReadCommandValue(const char* name, QVariant& value)
{
    const QString script =
        QStringLiteral(u"(function (n) { try { return String(document.queryCommandValue(n)); } catch (e) { return null; } })(%1)")
            .arg(JsString(QString::fromLatin1(name)));
    if (!RunScript(script, &value) || value.isNull())
        return kEFail;
    return kSOk;
}

// One entry for reading and for changing. With `out` set, the current value is fetched, `value` is
// ignored and the page is not changed. Otherwise the command runs and marks the page dirty if it
// succeeds. `required` is a mask of QueryStatus bits that must all be set; with a mask of 3, a
// supported but disabled command (1) is refused.
EditResult CHtmlEditCtrl2::ExecCommand(int id, const std::optional<std::string>& value, std::string* out, int required)
{
    const char* name = EditCommandName(id);
    if (!*name || !DocumentReady())
        return m_lastResult = kEFail;
    if ((QueryStatus(id) & required) != required)
        return m_lastResult = kEFail;
    if (out) {
        QVariant v;
        if (ReadCommandValue(name, v) != kSOk)
            return m_lastResult = kEFail;
        *out = FromQString(v.toString());
        return m_lastResult = kSOk;
    }
    // Without a value the script receives null and calls execCommand without its third argument;
    // an empty string is still passed as a value.
    const QString argument = value ? JsString(*value) : QStringLiteral(u"null");
    // Both arguments go into one arg() call, which replaces them in a single pass. In two chained
    // calls, a "%2" inside the first text would be taken for a placeholder.
    const QString script = QStringLiteral(uR"((function (n, v) {
  var ok = v === null ? document.execCommand(n, false) : document.execCommand(n, false, v);
  if (ok) window.__brlDirty = true;
  return ok;
})(%1, %2))").arg(JsString(QString::fromLatin1(name)), argument);
    QVariant ok;
    if (!RunScript(script, &ok))
        return m_lastResult = kEFail;
    return m_lastResult = ok.toBool() ? kSOk : kEFail;
}

// Inserts through the page's own insertHTML command, which needs a selection or a caret and fails
// without one. With `select` the new text ends up selected: a detached element counts the
// characters without tags, and the selection is extended back by that many. "<b>ab</b>" counts 2,
// so it moves back two characters.
EditResult CHtmlEditCtrl2::InsertHtml(std::string_view html, bool select)
{
    if (!DocumentReady())
        return m_lastResult = kEFail;
    const QString script = QStringLiteral(uR"((function (h, sel) {
  var s = window.getSelection();
  if (!s || s.rangeCount === 0) return false;
  var probe = document.createElement('div');
  probe.innerHTML = h;
  var chars = probe.textContent.length;
  if (!document.execCommand('insertHTML', false, h)) return false;
  window.__brlDirty = true;
  for (var i = 0; sel && i < chars; ++i) s.modify('extend', 'backward', 'character');
  return true;
})(%1, %2))").arg(JsString(html), select ? QStringLiteral(u"true") : QStringLiteral(u"false"));
    QVariant ok;
    if (!RunScript(script, &ok))
        return m_lastResult = kEFail;
    return m_lastResult = ok.toBool() ? kSOk : kEFail;
}

// Puts the nodes into the document directly, where insertHTML might rewrite the markup. The
// current selection is replaced; without one the content goes to the end of the body. The last
// node is noted before the insertion because insertNode empties the fragment, and the caret is
// then set behind it. Empty HTML still deletes the selection and reports success.
EditResult CHtmlEditCtrl2::InsertHtmlExact(std::string_view html)
{
    if (!DocumentReady())
        return m_lastResult = kEFail;
    const QString script = QStringLiteral(uR"((function (h) {
  var s = window.getSelection(), r;
  if (!s || !document.body) return false;
  if (s.rangeCount === 0) {
    r = document.createRange();
    r.selectNodeContents(document.body);
    r.collapse(false);
  } else {
    r = s.getRangeAt(0);
  }
  var f = r.createContextualFragment(h), last = f.lastChild;
  r.deleteContents();
  r.insertNode(f);
  if (last) {
    r.setStartAfter(last);
    r.collapse(true);
    s.removeAllRanges();
    s.addRange(r);
  }
  window.__brlDirty = true;
  return true;
})(%1))").arg(JsString(html));
    QVariant ok;
    if (!RunScript(script, &ok))
        return m_lastResult = kEFail;
    return m_lastResult = ok.toBool() ? kSOk : kEFail;
}

std::string CHtmlEditCtrl2::SelectedText()
{
    QVariant text;
    if (!DocumentReady() || !RunScript(QStringLiteral(u"(function(){var s=window.getSelection();return s?s.toString():'';})()"), &text))
        return {};
    QString plain = text.toString();
    // The page separates lines with a single line feed; the callers get CR LF.
    plain.replace(QStringLiteral(u"\n"), QStringLiteral(u"\r\n"));
    return FromQString(plain);
}

bool CHtmlEditCtrl2::CanPaste()
{
    return (QueryStatus(kIdmPaste) & kCmdfEnabled) != 0;
}

bool CHtmlEditCtrl2::CanCopy()
{
    return (QueryStatus(kIdmCopy) & kCmdfEnabled) != 0;
}

bool CHtmlEditCtrl2::CanUndo()
{
    return (QueryStatus(kIdmUndo) & kCmdfEnabled) != 0;
}

EditResult CHtmlEditCtrl2::SetFontSize(short size)
{
    return ExecCommand(kIdmFontSize, std::to_string(size));
}

EditResult CHtmlEditCtrl2::GetFontSize(short& size)
{
    std::string value;
    // Gives a defined 0 when the command fails; a value that is not numeric also ends as 0.
    size = 0;
    EditResult r = ExecCommand(kIdmFontSize, std::nullopt, &value);
    if (Succeeded(r))
        size = static_cast<short>(std::atoi(value.c_str()));
    return r;
}

EditResult CHtmlEditCtrl2::SetFontName(const std::string& name)
{
    return ExecCommand(kIdmFontName, name);
}

// Quotes are removed just when both ends carry the same one and there are at least two characters:
// "Arial Black" in quotes has 13 characters, of which the inner 11 are kept. A lone quote
// character stays as it is.
EditResult CHtmlEditCtrl2::GetFontName(std::string& name)
{
    EditResult r = ExecCommand(kIdmFontName, std::nullopt, &name);
    // The page quotes family names that hold blanks.
    if (Succeeded(r) && name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    return r;
}

EditResult CHtmlEditCtrl2::SetForeColor(const std::string& color)
{
    return ExecCommand(kIdmForeColor, color);
}

EditResult CHtmlEditCtrl2::GetForeColor(std::int32_t& color)
{
    std::string value;
    EditResult r = ExecCommand(kIdmForeColor, std::nullopt, &value);
    // 0 stands for failure but is also black, so the result code has to be checked to tell them
    // apart.
    color = Succeeded(r) ? ColorValue(ToQString(value)) : 0;
    return r;
}

EditResult CHtmlEditCtrl2::SetBackColor(const std::string& color)
{
    return ExecCommand(kIdmBackColor, color);
}

EditResult CHtmlEditCtrl2::GetBackColor(std::int32_t& color)
{
    std::string value;
    EditResult r = ExecCommand(kIdmBackColor, std::nullopt, &value);
    color = Succeeded(r) ? ColorValue(ToQString(value)) : 0;
    return r;
}

// With a source it runs the command directly; without one it asks the user for a file.
EditResult CHtmlEditCtrl2::InsertImage(const std::optional<std::string>& source)
{
    if (source)
        return ExecCommand(kIdmImage, source);
    // Checked before the dialog opens, so the user does not pick a file for a command the page
    // would refuse.
    if ((QueryStatus(kIdmImage) & (kCmdfSupported | kCmdfEnabled)) != (kCmdfSupported | kCmdfEnabled))
        return m_lastResult = kEFail;
    const QString file = QFileDialog::getOpenFileName(this, ToQString("画像の挿入"_sjv), QString(),
                                                      QStringLiteral(u"Images (*.gif *.jpg *.jpeg *.png *.bmp);;* (*)"));
    // Cancelling returns kSFalse, which keeps it apart from the kEFail of a command that did not
    // work.
    if (file.isEmpty())
        return m_lastResult = kSFalse;
    // The page needs a URL, so the chosen path is passed on in file: form.
    return ExecCommand(kIdmImage, FromQString(QUrl::fromLocalFile(file).toString()));
}

// Follows the same steps as InsertImage: a given address is used directly, otherwise the command's
// status is checked and the user is asked.
EditResult CHtmlEditCtrl2::InsertHyperlink(const std::optional<std::string>& url)
{
    if (url)
        return ExecCommand(kIdmHyperlink, url);
    if ((QueryStatus(kIdmHyperlink) & (kCmdfSupported | kCmdfEnabled)) != (kCmdfSupported | kCmdfEnabled))
        return m_lastResult = kEFail;
    bool ok = false;
    const QString target = QInputDialog::getText(this, ToQString("ハイパーリンク"_sjv), QStringLiteral(u"URL:"),
                                                 QLineEdit::Normal, QStringLiteral(u"http://"), &ok);
    if (!ok || target.isEmpty())
        return m_lastResult = kSFalse;
    return ExecCommand(kIdmHyperlink, FromQString(target));
}

EditResult CHtmlEditCtrl2::InsertHorizontalLine(const std::optional<std::string>& id)
{
    return ExecCommand(kIdmHorizontalLine, id);
}

// kSOk means found; kSFalse covers both a cancelled or empty input and text that is not on the
// page.
EditResult CHtmlEditCtrl2::Find()
{
    if (!DocumentReady())
        return m_lastResult = kEFail;
    bool ok = false;
    const QString text = QInputDialog::getText(this, ToQString("検索"_sjv), ToQString("検索する文字列:"_sjv),
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok || text.isEmpty())
        return m_lastResult = kSFalse;
    return m_lastResult = FindText(FromQString(text)) ? kSOk : kSFalse;
}

// Waits for the search answer in the same way as RunScript. The result is shared with the callback
// so that it outlives this call, and the QPointer turns null once the loop is gone, so a late
// answer has nothing to quit. A timeout counts as not found.
bool CHtmlEditCtrl2::FindText(const std::string& text)
{
    if (!DocumentReady())
        return false;
    auto found = std::make_shared<std::optional<bool>>();
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    FindInPage(ToQString(text), [found, guard](bool inPage) {
        *found = inPage;
        if (guard)
            guard->quit();
    });
    if (!found->has_value()) {
        QTimer::singleShot(kHtmlEditTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return found->value_or(false);
}

// Takes numbers 1 to 3, stored at indexes 0 to 2. Returns false without touching the page when the
// number is out of range, the signature is empty or no document is ready.
bool CHtmlEditCtrl2::InsertSignature(int number)
{
    if (number < 1 || number > 3)
        return false;
    CSignatureSet signs;
    if (!m_signatureFolder.empty())
        ReadWriteSignatures(0, signs, m_signatureFolder);
    const std::string& text = signs.m_signs[static_cast<std::size_t>(number - 1)].m_text;
    if (text.empty() || !DocumentReady())
        return false;
    // Straight into the document as plain text at the caret; the clipboard stays the user's.
    QString plain = ToQString(text);
    // Each line end is passed to insertText as one line feed.
    plain.replace(QStringLiteral(u"\r\n"), QStringLiteral(u"\n"));
    const QString script = QStringLiteral(
        u"(function (t) { var ok = document.execCommand('insertText', false, t); if (ok) window.__brlDirty = true; return ok; })(%1)")
                               .arg(JsString(plain));
    QVariant ok;
    if (!RunScript(script, &ok) || !ok.toBool())
        return false;
    emit htmlChanged();
    return true;
}

// Returns true when the key is used up, even if the command behind it failed. Ctrl is required and
// Alt must be up, which also leaves AltGr characters alone where AltGr is reported as Ctrl+Alt.
// The keys listed here must match the list in eventFilter; a key missing there never gets this
// far.
bool CHtmlEditCtrl2::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier))
        return false;
    switch (key) {
    case Qt::Key_U:
        Undo();
        return true;
    case Qt::Key_D:
        Delete();
        return true;
    case Qt::Key_P:
        Paste();
        return true;
    case Qt::Key_C:
        Copy();
        return true;
    case Qt::Key_T:
        Cut();
        return true;
    case Qt::Key_J:
        InsertSignature(1);
        return true;
    case Qt::Key_K:
        InsertSignature(2);
        return true;
    case Qt::Key_L:
        InsertSignature(3);
        return true;
    case Qt::Key_N:
    case Qt::Key_H:
        // These two keys are swallowed in either case, but the action is announced just when the
        // page has nothing to undo.
        if (!CanUndo())
            emit deferredAction(9, key == Qt::Key_N ? 0 : 1);
        return true;
    default:
        return false;
    }
}

// Moves the key filter from the old proxy to the new one. When the proxy is missing or unchanged
// it does nothing, so it can be called as often as needed.
void CHtmlEditCtrl2::WatchFocusProxy()
{
    QWidget* engine = EngineWidget();
    QWidget* proxy = engine ? engine->focusProxy() : nullptr;
    if (proxy && proxy != m_watched) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        proxy->installEventFilter(this);
        m_watched = proxy;
    }
}

// Watches two objects: the engine widget for new children, and its focus proxy for keys.
bool CHtmlEditCtrl2::eventFilter(QObject* watched, QEvent* event)
{
    // When ChildAdded arrives the child may not be fully built or set as focus proxy yet, so the
    // lookup waits for the next turn of the event loop.
    if (watched == EngineWidget() && (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildAdded))
        QTimer::singleShot(0, this, [this] { WatchFocusProxy(); });
    if (watched == m_watched && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ours = (key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::AltModifier) &&
                          (key->key() == Qt::Key_U || key->key() == Qt::Key_D || key->key() == Qt::Key_P ||
                           key->key() == Qt::Key_C || key->key() == Qt::Key_T || key->key() == Qt::Key_J ||
                           key->key() == Qt::Key_K || key->key() == Qt::Key_L || key->key() == Qt::Key_N ||
                           key->key() == Qt::Key_H);
        if (ours) {
            // Accepting ShortcutOverride tells Qt to deliver the combination as a normal key press
            // instead of triggering a window shortcut. The command runs on that key press, so it
            // is not carried out twice.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // True stops the event here, so the page does not also apply its own meaning to the
            // key.
            return HandleKey(key->key(), key->modifiers());
        }
    }
    return WebView::eventFilter(watched, event);
}
