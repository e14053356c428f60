// Bringing up the web engine: root's sandbox switch and the start check.
#include "app/ui/web_engine_start.h"

#include "app/ui/app_object.h"
#include "platform/codec.h"
#include "platform/engine_environment.h"
#include "platform/file_state.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/ui/web_engine_module.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string_view>
#include <sys/prctl.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace brl {

namespace {

constexpr char kSandboxVariable[] = "QTWEBENGINE_DISABLE_SANDBOX";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, std::string_view word)
{
    // utf-8: the engine's own output, in ASCII or the system's UTF-8
    return text.find(word) != std::string::npos;
}

// The library name of "error while loading shared libraries: libX.so.1: cannot open ...".
std::string MissingLibrary(const std::string& errorOutput)
{
    constexpr std::string_view kMarker = "error while loading shared libraries: ";
    // utf-8: the system loader's output, in ASCII or the system's UTF-8
    const std::size_t at = errorOutput.find(kMarker);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + kMarker.size();
    const std::size_t end = errorOutput.find_first_of(":\r\n", start);
    return errorOutput.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

std::string RootSandboxNotice()
{
    return "Brelvane Mailer: 管理者(root)として実行しているため、Webエンジンのサンドボックスを"
           "無効にして起動します。受信したメールやヘルプを表示する部品が保護なしで動くので、"
           "悪意のあるメールを開いたときの危険が大きくなります。ふだんはご自分のユーザーで起動してください。";
}

bool TurnOffSandboxForRoot()
{
    if (::geteuid() != 0)
        return false;
    // The program's own setting, as the engine's other variables: the check started from here
    // (this program again) inherits it, so the notice is given once; a browser or an editor
    // started from a mail keeps its own sandbox.
    if (SetOwnVariable(kSandboxVariable, "1")) {
        const std::string notice = RootSandboxNotice();
        std::fprintf(stderr, "%s\n", notice.c_str());
        std::fflush(stderr);
        ::openlog("brelvane", LOG_PID, LOG_USER);
        ::syslog(LOG_WARNING, "%s", notice.c_str());
        ::closelog();
    }
    return true;
}

int RunWebEngineCheck()
{
    // Without its module the engine cannot start: the module's message goes to the output
    // the start reads.
    WebEngineModule* module = LoadWebEngineModule();
    return module ? module->RunCheck() : kNoModule;
}

std::string DescribeWebEngineFailure(const std::string& errorOutput, int exitCode, WebEngineFailureWhen when)
{
    std::string cause;
    const std::string library = MissingLibrary(errorOutput);
    if (!library.empty())
        cause = "必要なライブラリ " + library + " がありません。";
    else if (exitCode == kNoModule)
        cause = "Webエンジンの部品 " + Cp932ToUtf8(WebEngineModulePath()) + " を読み込めません。";
    else if (Contains(errorOutput, "Running as root without --no-sandbox"))
        cause = "管理者(root)ではWebエンジンのサンドボックスを使えません"
                "（環境変数 QTWEBENGINE_DISABLE_SANDBOX で無効にできます）。";
    else if (Contains(errorOutput, "No usable sandbox") || Contains(errorOutput, "new namespace"))
        cause = "このシステムではWebエンジンのサンドボックスを使えません"
                "（ユーザー名前空間が無効になっています）。";
    else if (Contains(errorOutput, "Qt WebEngine resources") || Contains(errorOutput, "icudtl.dat"))
        cause = "Webエンジンのリソースファイルが見つかりません。";
    else if (Contains(errorOutput, "Could not find QtWebEngineProcess"))
        cause = "Webエンジンの補助プログラム QtWebEngineProcess が見つかりません。";
    else if (exitCode == kNoAnswer)
        cause = "Webエンジンが時間内に応答しません。";
    else if (exitCode == kCrashed)
        cause = "Webエンジンが異常終了しました。";
    else
        cause = "Webエンジンが終了しました（終了コード " + std::to_string(exitCode) + "）。";

    std::string text = when == WebEngineFailureWhen::AtStart
                           ? "Webエンジン(Qt WebEngine)を起動できないため、プログラムを開始できません。\n原因: "
                           : "Webエンジン(Qt WebEngine)が動かなくなったため、メールやページを表示できません。"
                             "プログラムを終了し、原因を取り除いてから起動し直してください。\n原因: ";
    text += cause;
    // The engine's own last lines, for whoever fixes the machine.
    std::vector<std::string> details;
    for (const std::string& line : Lines(errorOutput))
        if (Contains(line, "rror") || Contains(line, "FATAL") || Contains(line, "Could not") ||
            Contains(line, "No ") || Contains(line, "not found") || Contains(line, "cannot"))
            details.push_back(line);
    if (details.size() > 4)
        details.erase(details.begin(), details.end() - 4);
    if (!details.empty()) {
        text += "\n\n詳細:";
        for (const std::string& line : details)
            text += "\n" + line;
    }
    return Utf8ToCp932(text);
}

namespace {

constexpr char kRecordSetAside[] = ".starting";

// A file's state as the fingerprint takes it: a file put in its place, written or touched
// changes it.
std::string FileStateText(const QString& systemPath)
{
    FileState state;
    if (!GetFileState(FromSystemPath(systemPath.toStdString()), state))
        return systemPath.toStdString() + " -\n";
    return systemPath.toStdString() + " " + std::to_string(state.inode) + " " + std::to_string(state.size) + " " +
           std::to_string(state.modifiedNs) + " " + std::to_string(state.changedNs) + "\n";
}

// The path a variable names, else the installed one.
QString EnginePath(const char* variable, QLibraryInfo::LibraryPath installed, QStringView below)
{
    const QString named = qEnvironmentVariable(variable);
    return named.isEmpty() ? QLibraryInfo::path(installed) + below.toString() : named;
}

// A switch of /proc/sys, read in one piece: such a file answers only a read from its start.
std::string KernelSwitch(const char* path)
{
    std::string value;
    return std::string(path) + " " + (ReadFileRange(path, 0, 64, value) ? value : std::string("-\n"));
}

} // namespace

std::string WebEngineFingerprint()
{
    // The engine is not loaded for this: its module and its library stand for it by their files.
    std::string text = "user " + std::to_string(::geteuid()) + "\n";
    text += FileStateText(QString::fromStdString(ToSystemPath(WebEngineModulePath())));
    text += FileStateText(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral(u"/libQt6WebEngineCore.so.")
                          + QString::number(QT_VERSION_MAJOR));
    text += FileStateText(
        EnginePath("QTWEBENGINEPROCESS_PATH", QLibraryInfo::LibraryExecutablesPath, u"/QtWebEngineProcess"));
    const QString resources = EnginePath("QTWEBENGINE_RESOURCES_PATH", QLibraryInfo::DataPath, u"/resources");
    text += FileStateText(resources);
    text += FileStateText(resources + QStringLiteral(u"/qtwebengine_resources.pak"));
    text += FileStateText(
        EnginePath("QTWEBENGINE_LOCALES_PATH", QLibraryInfo::TranslationsPath, u"/qtwebengine_locales"));
    text += FileStateText(QString::fromStdString(ToSystemPath(ExecutablePath())));
    // The engine's own switches, and the loader's, move what starts.
    QStringList variables;
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList())
        if (entry.startsWith(u"QTWEBENGINE") || entry.startsWith(u"LD_PRELOAD=") ||
            entry.startsWith(u"LD_LIBRARY_PATH="))
            variables << entry;
    variables.sort();
    for (const QString& entry : variables)
        text += entry.toStdString() + "\n";
    // The sandbox needs user namespaces, which these turn off.
    for (const char* path : {"/proc/sys/kernel/unprivileged_userns_clone", "/proc/sys/user/max_user_namespaces",
                             "/proc/sys/kernel/apparmor_restrict_unprivileged_userns"})
        text += KernelSwitch(path);
    return text;
}

std::string WebEngineRecordPath()
{
    return JoinPath(ConfigHome(), "Mardolin", "WebEngine.txt");
}

std::string WebEngineSpareRecordPath()
{
    return JoinPath(DataHome(), "Mardolin", "WebEngine.txt");
}

namespace {

// Where a record may be: its own place first, then the spare one.
std::vector<std::string> RecordPaths()
{
    return {WebEngineRecordPath(), WebEngineSpareRecordPath()};
}

// Writes the record of a check that passed. A record that cannot be kept costs every later start
// the check and its wait: the start says once, on the terminal and in the system log, which file
// it cannot keep and why, and keeps the record in the spare place, where the next start finds it
// and says nothing more. Where neither place takes it, every start checks and says so.
void KeepRecord(const std::string& fingerprint)
{
    const std::string record = WebEngineRecordPath();
    CreateDirectories(ParentPath(record));
    if (WriteFileAtomic(record, fingerprint))
        return;
    const std::string why = FileErrorText(record, errno);
    const std::string spare = WebEngineSpareRecordPath();
    CreateDirectories(ParentPath(spare));
    const bool kept = WriteFileAtomic(spare, fingerprint);
    const std::string notice =
        Cp932ToUtf8(kept ? Format("Webエンジンを確認した記録を次のファイルに書けないため、%s に書きました。\n%s"_sj,
                                  spare.c_str(), why.c_str())
                         : Format("Webエンジンを確認した記録を次のファイルに書けないため、起動のたびに確認します。\n%s"_sj,
                                  why.c_str()));
    std::fprintf(stderr, "Brelvane Mailer: %s\n", notice.c_str());
    std::fflush(stderr);
    ::openlog("brelvane", LOG_PID, LOG_USER);
    ::syslog(LOG_WARNING, "%s", notice.c_str());
    ::closelog();
}

// Sets up `check` to run `program` as the engine's check.
void PrepareCheck(QProcess& check)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The check shows nothing: it needs no screen of its own.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    check.setProcessEnvironment(environment);
    check.setProcessChannelMode(QProcess::SeparateChannels);
    // A program that is ended while it waits takes its check along.
    check.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// How a check that ran ended: one that passed is recorded with `fingerprint`.
WebEngineCheck CheckOutcome(QProcess& check, const std::string& fingerprint,
                            WebEngineFailureWhen when = WebEngineFailureWhen::AtStart)
{
    if (check.error() == QProcess::FailedToStart)
        return {WebEngineCheck::Outcome::Failed,
                DescribeWebEngineFailure(check.errorString().toStdString(), kNoAnswer, when)};
    const std::string errorOutput = check.readAllStandardError().toStdString();
    if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0) {
        KeepRecord(fingerprint);
        return {};
    }
    return {WebEngineCheck::Outcome::Failed,
            DescribeWebEngineFailure(errorOutput,
                                     check.exitStatus() == QProcess::NormalExit ? check.exitCode() : kCrashed,
                                     when)};
}

} // namespace

WebEngineCheck CheckWebEngineForStart(const QString& program, int noticeAfterMs)
{
    const std::string fingerprint = WebEngineFingerprint();
    for (const std::string& record : RecordPaths()) {
        std::string recorded;
        if (ReadWholeFile(record, recorded) && recorded == fingerprint)
            return {};
    }

    QProcess check;
    PrepareCheck(check);

    QEventLoop loop;
    bool quit = false;
    QObject::connect(&check, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&check, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    // A busy machine takes its time, and is waited for: the user is told what the start waits
    // for, and may end it.
    std::unique_ptr<QMessageBox> notice;
    QTimer noticeTimer;
    noticeTimer.setSingleShot(true);
    QObject::connect(&noticeTimer, &QTimer::timeout, &loop, [&] {
        const std::string text = "Webエンジン(Qt WebEngine)の起動を待っています。\n"
                                 "コンピューターが混んでいると時間がかかります。"
                                 "待たずにやめるときは［終了］を押してください。"_sj;
        std::fprintf(stderr, "%s\n", Cp932ToUtf8(text).c_str());
        std::fflush(stderr);
        notice = std::make_unique<QMessageBox>();
        // A notice, not a question: a title of its own, and a key pressed by habit (Return)
        // does not end the start; its button and Escape do.
        SetUpMessageBox(*notice, text, "Brelvane Mailer - 起動中"_sj, MB_ICONINFORMATION);
        notice->setStandardButtons(QMessageBox::NoButton);
        QPushButton* quitButton = notice->addButton(QStringLiteral(u"終了"), QMessageBox::RejectRole);
        quitButton->setAutoDefault(false);
        notice->setEscapeButton(quitButton);
        QObject::connect(notice.get(), &QMessageBox::finished, &loop, [&] {
            quit = true;
            loop.quit();
        });
        notice->show();
    });
    check.start(program, {QString::fromLatin1(kWebEngineCheckArgument)});
    noticeTimer.start(noticeAfterMs);
    loop.exec();
    noticeTimer.stop();
    if (notice) {
        notice->disconnect(&loop);
        notice->close();
    }

    if (quit && check.error() != QProcess::FailedToStart) {
        check.kill();
        check.waitForFinished(-1);
        return {WebEngineCheck::Outcome::Quit, {}};
    }
    return CheckOutcome(check, fingerprint);
}

namespace {

// The program's one watch over its helpers' failures.
struct HelperFailureState {
    QPointer<QProcess> running;
    bool naming = false;          // the failed check's message is on the screen
    std::string namedFingerprint; // the engine a failed check named; empty after a pass
};

HelperFailureState& HelperFailures()
{
    static HelperFailureState state;
    return state;
}

} // namespace

HelperFailureCheck CheckWebEngineAfterHelperFailure(const QString& program)
{
    HelperFailureState& state = HelperFailures();
    // Every page's helper dies at once when the engine breaks (the content pane, each preview):
    // those that tell of it after the first are the same failure.
    if (state.running || state.naming)
        return HelperFailureCheck::Joined;
    const std::string fingerprint = WebEngineFingerprint();
    // The user was told what stops this engine; each page shown since fails alike, and a message
    // for each would keep the program from being used (sends need no engine) until it ends.
    if (!state.namedFingerprint.empty() && state.namedFingerprint == fingerprint)
        return HelperFailureCheck::AlreadyNamed;
    // Whatever the check finds, the next start checks again: the record no longer vouches for
    // this engine (the set-aside one of a start still bringing up its engine neither).
    for (const std::string& record : RecordPaths()) {
        RemoveFile(record);
        RemoveFile(record + kRecordSetAside);
    }
    auto* check = new QProcess(qApp);
    state.running = check;
    PrepareCheck(*check);
    const auto ended = [check, fingerprint] {
        check->deleteLater();
        HelperFailureState& state = HelperFailures();
        state.running = nullptr;
        const WebEngineCheck outcome = CheckOutcome(*check, fingerprint, WebEngineFailureWhen::WhileRunning);
        if (outcome.outcome != WebEngineCheck::Outcome::Failed) {
            state.namedFingerprint.clear();
            return;
        }
        state.namedFingerprint = fingerprint;
        std::fprintf(stderr, "%s\n", Cp932ToUtf8(outcome.message).c_str());
        std::fflush(stderr);
        state.naming = true;
        ShowMessage(outcome.message, MB_ICONSTOP);
        state.naming = false;
    };
    QObject::connect(check, &QProcess::finished, qApp, ended);
    QObject::connect(check, &QProcess::errorOccurred, qApp, [ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended();
    });
    check->start(program, {QString::fromLatin1(kWebEngineCheckArgument)});
    return HelperFailureCheck::Started;
}

WebEngineStartWatch::WebEngineStartWatch()
{
    for (const std::string& record : RecordPaths())
        m_setAside.push_back(RenameFile(record, record + kRecordSetAside));
}

WebEngineStartWatch::~WebEngineStartWatch()
{
    const std::vector<std::string> records = RecordPaths();
    for (std::size_t i = 0; i < records.size() && i < m_setAside.size(); ++i)
        if (m_setAside[i])
            RenameFile(records[i] + kRecordSetAside, records[i]);
}

} // namespace brl
