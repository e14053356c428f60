// Bringing up the web engine: root's sandbox switch and the start check.
#include "app/ui/web_engine_start.h"

#include "platform/codec.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>

#include <cstdio>
#include <cstdlib>
#include <string_view>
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
    return text.find(word) != std::string::npos;
}

// The library name of "error while loading shared libraries: libX.so.1: cannot open ...".
std::string MissingLibrary(const std::string& errorOutput)
{
    constexpr std::string_view kMarker = "error while loading shared libraries: ";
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
    // The check started from here inherits the variable, so the notice is given once.
    if (std::getenv(kSandboxVariable) == nullptr) {
        ::setenv(kSandboxVariable, "1", 1);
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
    QWebEnginePage page;
    int result = 3;
    QObject::connect(&page, &QWebEnginePage::loadFinished, qApp, [&](bool ok) {
        result = ok ? 0 : 4;
        QCoreApplication::quit();
    });
    QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, qApp, [&] {
        result = 5;
        QCoreApplication::quit();
    });
    page.setHtml(QStringLiteral("<p>check</p>"));
    QCoreApplication::exec();
    return result;
}

std::string DescribeWebEngineFailure(const std::string& errorOutput, int exitCode)
{
    std::string cause;
    const std::string library = MissingLibrary(errorOutput);
    if (!library.empty())
        cause = "必要なライブラリ " + library + " がありません。";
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

    std::string text = "Webエンジン(Qt WebEngine)を起動できないため、プログラムを開始できません。\n原因: " + cause;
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

std::string WebEngineStartFailure(const QString& program, int timeoutMs)
{
    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The check shows nothing: it needs no screen of its own.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    check.setProcessEnvironment(environment);
    check.setProcessChannelMode(QProcess::SeparateChannels);
    check.start(program, {QString::fromLatin1(kWebEngineCheckArgument)});
    if (!check.waitForStarted(timeoutMs))
        return DescribeWebEngineFailure(check.errorString().toStdString(), kNoAnswer);
    const bool finished = check.waitForFinished(timeoutMs);
    if (!finished) {
        check.kill();
        check.waitForFinished(5000);
    }
    const std::string errorOutput = check.readAllStandardError().toStdString();
    if (finished && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0)
        return {};
    if (!finished)
        return DescribeWebEngineFailure(errorOutput, kNoAnswer);
    return DescribeWebEngineFailure(errorOutput,
                                    check.exitStatus() == QProcess::NormalExit ? check.exitCode() : kCrashed);
}

} // namespace brl
