// The desktop opener: xdg-open run without a shell, its exit status read asynchronously.
#include "controls/ui/desktop_open.h"

#include "platform/codec.h"
#include "platform/engine_environment.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <utility>

namespace brl {

namespace {

// How long an opener may run before its caller is told that it is still at work.
int& ForegroundProgramMs()
{
    static int ms = 10000;
    return ms;
}

std::function<bool(const QUrl&)>& UrlOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

DesktopOpenResult DesktopOpenResultOfExit(int exitCode)
{
    switch (exitCode) {
    case 0: return DesktopOpenResult::Opened;
    case 2: return DesktopOpenResult::NotFound;
    case 3: return DesktopOpenResult::NoApplication;
    default: return DesktopOpenResult::Failed;
    }
}

std::string DesktopOpenFailureText(const QUrl& url, DesktopOpenResult why, std::string_view own)
{
    const bool file = url.isLocalFile();
    std::string what;
    std::string target;
    if (file) {
        const QString path = url.toLocalFile();
        what = QFileInfo(path).isDir() ? "次のフォルダを開けませんでした。"_sj : "次のファイルを開けませんでした。"_sj;
        target = FromQString(path);
    } else {
        what = "次のリンクを開けませんでした。"_sj;
        target = FromQString(url.toDisplayString());
    }
    std::string reason;
    switch (why) {
    case DesktopOpenResult::Opened: return {};
    case DesktopOpenResult::NoOpener:
        reason = "ファイルやリンクを開くデスクトップのプログラム(xdg-open)が見つかりません。"_sj;
        break;
    case DesktopOpenResult::NotFound:
        // xdg-open's "file missing" for a link comes from the program it handed the link to.
        reason = file ? "ファイルが見つかりません。"_sj : "開くプログラムがリンク先を見つけられませんでした。"_sj;
        break;
    case DesktopOpenResult::NoApplication:
        reason = "これを開くアプリケーションがデスクトップに設定されていません。"_sj;
        break;
    case DesktopOpenResult::Failed: reason = "開くプログラムがエラーで終了しました。"_sj; break;
    }
    if (!own.empty() && why != DesktopOpenResult::NoOpener)
        what = own;
    return Format("%s\n\n%s\n\n%s", what.c_str(), target.c_str(), reason.c_str());
}

int SetForegroundProgramWait(int ms)
{
    return std::exchange(ForegroundProgramMs(), ms);
}

void SetUrlOpener(std::function<bool(const QUrl&)> opener)
{
    UrlOpener() = std::move(opener);
}

void OpenUrlWithDesktopThen(const QUrl& url, std::function<void(DesktopOpenResult)> done,
                            std::function<void()> stillAtWork)
{
    if (UrlOpener()) {
        done(UrlOpener()(url) ? DesktopOpenResult::Opened : DesktopOpenResult::NoApplication);
        return;
    }
    // QDesktopServices reports success as soon as xdg-open starts, so run it ourselves and
    // read its exit status, which is where it says that nothing could open the target.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        done(DesktopOpenResult::NoOpener);
        return;
    }
    // No parent: a browser that xdg-open runs in the foreground outlives the window that
    // asked and even the program (a QProcess ends its process when it is destroyed).
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProcessEnvironment(ProcessEnvironmentForOtherPrograms());
    // The verdict is given once: by the opener's end or its failure to start.
    auto answer = std::make_shared<std::function<void(DesktopOpenResult)>>(std::move(done));
    const auto give = [answer](DesktopOpenResult result) {
        if (!*answer)
            return;
        const auto once = std::move(*answer);
        *answer = nullptr;
        once(result);
    };
    QObject::connect(process, &QProcess::finished, process, [process, give](int exitCode, QProcess::ExitStatus status) {
        give(status == QProcess::NormalExit ? DesktopOpenResultOfExit(exitCode) : DesktopOpenResult::Failed);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, give](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        give(DesktopOpenResult::NoOpener);
        process->deleteLater();
    });
    if (stillAtWork)
        QTimer::singleShot(ForegroundProgramMs(), process, [answer, stillAtWork = std::move(stillAtWork)] {
            if (*answer)
                stillAtWork();
        });
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}

void OpenUrlWithDesktop(const QUrl& url, const std::string& failure, unsigned icon)
{
    OpenUrlWithDesktopThen(url, [url, failure, icon](DesktopOpenResult result) {
        if (result == DesktopOpenResult::Opened)
            return;
        const bool own = !failure.empty() && result != DesktopOpenResult::NoOpener;
        ShowMessage(DesktopOpenFailureText(url, result, failure), own ? icon : MB_ICONWARNING);
    });
}

} // namespace brl
